// The page's events: the browser's mouse, touch, key, focus and size events, and the pad's
// readings, noted as they come and handed to the game's controls at the program's next look.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "platform/web/dom_keys.h"
#include "platform/web/page.h"
#include "platform/web/page_host.h"

namespace pc {

namespace {

// The page's element the picture lives in; a press counts for the game only there.
const char* const PICTURE_AREA = "#screen";

// Whether the keyboard has brought the browser's focus to one of the page's own controls (Tab):
// the keys pressed there are the control's, not the game's. A click leaves no such focus.
EM_JS(int, page_control_has_keys, (), {
  const e = document.activeElement;
  return e && e.closest('#bar') && e.matches(':focus-visible') ? 1 : 0;
});

// A press on the picture gives the keys back to the game (the press itself moves no focus: it is
// the game's).
EM_JS(void, page_focus_game, (), {
  if (document.activeElement) document.activeElement.blur();
});

}  // namespace

PageHost::PageHost() {
  input_.on_change([this] { publish_next_event(); });
  emscripten_set_mousedown_callback(PICTURE_AREA, this, false, on_mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  // A finger is the left button: down on the picture, moved and lifted anywhere.
  emscripten_set_touchstart_callback(PICTURE_AREA, this, false, on_touch);
  emscripten_set_touchmove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_touchend_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_touchcancel_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_focus);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_resize);
  // Full screen changes the picture's area (the page's bar goes) without resizing the window.
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, on_fullscreen);
}

PageHost::~PageHost() { emscripten_html5_remove_all_event_listeners(); }

int PageHost::on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  const int bit = e->button == 0 ? MOUSE_LEFT : e->button == 2 ? MOUSE_RIGHT : 0;
  int buttons = m.buttons_;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) buttons |= bit;
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) buttons &= ~bit;
  // A release outside the picture counts; a press only on it.
  if (type == EMSCRIPTEN_EVENT_MOUSEUP && buttons == m.buttons_) return false;
  m.buttons_ = buttons;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) page_focus_game();
  m.note(PageEvent{PageEvent::MOUSE, static_cast<int>(e->clientX), static_cast<int>(e->clientY), buttons});
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;  // no text selection or dragging from the picture
}

int PageHost::on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  const std::string_view code(e->code, strnlen(e->code, sizeof e->code));
  const uint16_t key = moves_focus(code) ? 0 : dom_scan_code(code);
  if (!key) return false;
  // A release always reaches the game (it may have had the press), and never keeps a control's.
  const bool press = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const bool controlsKeys = page_control_has_keys();
  if (press && controlsKeys) return false;
  PageEvent event{press ? PageEvent::KEY_DOWN : PageEvent::KEY_UP};
  event.key = key;
  event.shortcut = e->ctrlKey || e->altKey || e->metaKey;
  m.note(event);
  // The game has the keyboard; the browser keeps its own shortcuts.
  return !(controlsKeys || browser_keeps(code) || e->ctrlKey || e->metaKey);
}

int PageHost::on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  // The first finger only; the others are not the pointer.
  const EmscriptenTouchPoint* finger = nullptr;
  for (int i = 0; i < e->numTouches && !finger; ++i) {
    if (e->touches[i].isChanged && (m.finger_ < 0 || e->touches[i].identifier == m.finger_)) finger = &e->touches[i];
  }
  if (!finger) return m.finger_ >= 0;
  int buttons = m.buttons_;
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
    if (m.finger_ >= 0) return true;
    m.finger_ = finger->identifier;
    buttons |= MOUSE_LEFT;
  } else if (m.finger_ < 0) {
    return false;
  } else if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) {
    m.finger_ = -1;
    buttons &= ~MOUSE_LEFT;
  }
  m.buttons_ = buttons;
  PageEvent event{PageEvent::MOUSE, static_cast<int>(finger->clientX), static_cast<int>(finger->clientY), buttons};
  event.touch = true;
  m.note(event);
  return true;  // the browser's own mouse events of the tap would press a second time
}

void PageHost::pad(double stickX, double stickY, uint32_t buttons) {
  if (!playing_) return;
  PageEvent event{PageEvent::PAD};
  event.stickX = stickX, event.stickY = stickY;
  event.buttons = static_cast<int>(buttons);
  event.at = emscripten_get_now();
  note(event);
}

int PageHost::on_focus(int, const EmscriptenFocusEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  m.buttons_ = 0;
  m.finger_ = -1;
  m.note(PageEvent{PageEvent::LOST_FOCUS});
  return false;
}

int PageHost::on_resize(int, const EmscriptenUiEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

int PageHost::on_fullscreen(int, const EmscriptenFullscreenChangeEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

void PageHost::note(const PageEvent& e) {
  inbox_.push_back(e);
  page_wake();
}

bool PageHost::take_input() {
  if (inbox_.empty()) return false;
  video_.may_have_changed();  // the mouse driver draws its pointer where the mouse went
  std::vector<PageEvent> events;
  events.swap(inbox_);
  bool input = false;
  for (const PageEvent& e : events) {
    switch (e.kind) {
      case PageEvent::MOUSE: {
        int dx = 0, dy = 0;
        page_to_driver(area_, e.x, e.y, dx, dy);
        controls_.mouse(pc_.now(), dx, dy, e.buttons, e.touch ? ControlInput::TOUCH_MARGIN : ControlInput::MOUSE_MARGIN);
        if (e.buttons) audio_.wake_for_input(pc_.now());
        input = true;
        break;
      }
      case PageEvent::KEY_DOWN:
      case PageEvent::KEY_UP:
        controls_.key(pc_.now(), e.key, e.kind == PageEvent::KEY_DOWN, e.shortcut);
        if (e.kind == PageEvent::KEY_DOWN) audio_.wake_for_input(pc_.now());
        input = true;
        break;
      case PageEvent::LOST_FOCUS:
        controls_.release_everything(pc_.now());
        input = true;
        break;
      case PageEvent::PAD: {
        const double seconds = padReadAt_ < 0 ? 0 : (e.at - padReadAt_) / 1000;
        padReadAt_ = e.at;
        controls_.pad(pc_.now(), e.stickX, e.stickY, static_cast<uint32_t>(e.buttons), seconds);
        input = true;
        break;
      }
      case PageEvent::RESIZED:
        place_canvas();
        break;
    }
  }
  return input;
}

void PageHost::place_canvas() {
  int rect[4] = {0, 0, 0, 0};
  double ratio = 1.0;
  page_area(rect, &ratio);
  area_ = PageArea{rect[0], rect[1], rect[2], rect[3], ratio};
  const CanvasPlace place = pc::place_canvas(area_);
  page_place_canvas(place.css.x, place.css.y, place.css.w, place.css.h, place.canvasW, place.canvasH);
}

}  // namespace pc
