// The game's sprites, cut from the sprite sheet (picture B), and the copies of pictures D and F.
#pragma once

#include <cstdint>

#include "gfx/sprite.h"

extern Sprite* symbolSprites[10];
extern Sprite* digitSprites[11];
extern Sprite* buttonUpSprites[7];
extern Sprite* buttonDownSprites[7];
extern Sprite* buttonLitSprites[7];
extern Sprite* coin5SlotFrames[4];
extern Sprite* coin1SlotFrames[4];
extern Sprite* coinSprites[6];
extern Sprite* trayEmptySprite;
extern Sprite* quitUpSprite;
extern Sprite* quitDownSprite;
extern Sprite* lowerPanelSprite;
extern uint8_t* pictureF;
extern uint8_t* pictureC;
extern uint8_t* screenSave;
extern uint8_t* screenSave2;

int16_t cut_sheet_sprites();  // 0 done; 1 out of memory
int16_t cut_lower_panel();
int16_t keep_picture_f();

void reset_sprite_tables();
