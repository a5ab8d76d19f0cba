// karmu_art, run as a modder runs it: the shipped files out and back unchanged, a reel symbol
// recoloured in a true-colour PNG, a sound program's WAV resampled, and every bad input refused
// with one line naming its file, leaving nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "karmu_art/game_pictures.h"
#include "karmu_art/png_pictures.h"
#include "make_assets/assets.h"
#include "platform/export/export.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the art program as a child process on throw-away folders and judges it by exit status,
// printed text and the files it leaves. One shipped set is generated and exported on first use,
// then shared by the tests, which change only copies of it. The import tests copy the exported
// folder, alter or spoil a file, import the result and compare it with the shipped set. The check
// test works on copies of the game files themselves. This list names the files that an import has
// to produce and that are compared byte for byte.
const std::vector<std::string> GAME_FILES = {"KARMU_A.PCX", "KARMU_B.PCX", "KARMU_C.PCX", "KARMU_D.PCX",
                                             "KARMU_E.PCX", "KARMU_F.PCX", "karmu.wav"};

// Takes the arguments by value, so putting the program's own path in front leaves the caller's
// list alone.
ProgramRun art(const TestFolder& folder, std::vector<std::string> args) {
  args.insert(args.begin(), KARMU_ART);
  return run_to_end(folder.path(), args);
}

// The shipped files, made once, and exported.
struct Shipped {
  TestFolder data, exported;
  Shipped() {
    // The name before :: is looked up among namespaces and types only, so this reaches the
    // namespace art although a function art is declared above. EXPECT is used because googletest's
    // ASSERT macros return from the function, which a constructor does not allow; after a failure
    // here the tests still run, on an incomplete set.
    EXPECT_EQ(art::write_game_assets(data.path()), 0);
    const ProgramRun run = art(exported, {"export", data.path().string(), exported.path().string()});
    EXPECT_EQ(run.status, 0) << run.err;
  }
};
const Shipped& shipped() {
  // Built at the first call and kept until the program ends, so its two folders outlive every
  // test. It is handed out const because a change would leak into later tests.
  static const Shipped s;
  return s;
}

// A copy of the exported folder to change.
void copy_exported(const TestFolder& to) {
  // fs::copy without options fails on a file that already exists, so the target folder has to be
  // without these names.
  for (const auto& e : fs::directory_iterator(shipped().exported.path())) fs::copy(e.path(), to / e.path().filename().string());
}

modding::PngPicture png_of(const fs::path& file) {
  modding::PngPicture p;
  // read_png reports success as an empty message. A failure is recorded but the test goes on with
  // whatever p holds, so callers that index into it rely on the read having worked.
  EXPECT_EQ(modding::read_png(file, p), "") << file;
  return p;
}

std::vector<uint8_t> rgba_of(const modding::PngPicture& p) {
  std::vector<uint8_t> rgba;
  // Three bytes a pixel become four, with alpha 255 for fully opaque.
  for (size_t i = 0; i < p.rgb.size(); i += 3) rgba.insert(rgba.end(), {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2], 255});
  return rgba;
}

TEST(ArtTool, TheShippedFilesComeBackByteForByte) {
  const Shipped& s = shipped();
  for (const char* f : {"KARMU_A.png", "KARMU_B.png", "KARMU_F.png"}) EXPECT_TRUE(png_of(s.exported / f).indexed) << f;
  TestFolder out;
  const ProgramRun run = art(out, {"import", s.exported.path().string(), (out / "mod").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& f : GAME_FILES) {
    // Reads of two absent files could compare equal if both came back empty, so the next line also
    // demands content.
    EXPECT_EQ(TestFolder::read_path(out / "mod" / f), s.data.read(f)) << f;
    EXPECT_FALSE(s.data.read(f).empty()) << f;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out / "mod")) names.push_back(e.path().filename().string());
  // Each listed file has already been matched, so an equal count leaves no room for an extra one.
  EXPECT_EQ(names.size(), GAME_FILES.size()) << "nothing but the game's files";
  const ProgramRun check = art(out, {"check", (out / "mod").string()});
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find(": the game starts with these files (a tune of "), std::string::npos) << check.out;
}

// The modding example: the first reel symbol (x 4..27, y 0..19 of the sheet) with its darkest
// colour repainted in another of A's colours, saved true-colour.
TEST(ArtTool, ARecolouredReelSymbolChangesOnlyThatSymbol) {
  TestFolder in, out;
  copy_exported(in);
  modding::PngPicture sheet = png_of(in / "KARMU_B.png");
  const modding::PngPicture machine = png_of(in / "KARMU_A.png");
  // Offset 10 * 320 + 15 is the pixel at x 15, y 10, near the middle of the symbol. Both values
  // are palette entries, not colours.
  const uint8_t from = sheet.indices[10 * 320 + 15], to = 250;  // to: a panel lamp's colour, green
  std::vector<uint8_t> rgba = rgba_of(sheet);
  int changed = 0;
  for (int y = 0; y <= 19; ++y) {
    for (int x = 4; x <= 27; ++x) {
      const size_t i = static_cast<size_t>(y) * 320 + x;
      if (sheet.indices[i] != from) continue;
      // Entry 250 starts at palette byte 750. Only red, green and blue are replaced, so alpha
      // stays 255.
      for (int c = 0; c < 3; ++c) rgba[4 * i + c] = machine.palette[3 * to + c];
      ++changed;
    }
  }
  // Guards against an empty test: without repainted pixels the comparisons below would prove
  // nothing about recolouring.
  ASSERT_GT(changed, 10);
  ASSERT_TRUE(pc::write_png_rgba(in / "KARMU_B.png", 320, 200, rgba));
  // The saved file no longer carries palette entries, so the import has to find each one again
  // from its colour.
  ASSERT_FALSE(png_of(in / "KARMU_B.png").indexed);
  const ProgramRun run = art(out, {"import", in.path().string(), out.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;

  modding::GamePicture before, after;
  ASSERT_EQ(modding::read_game_picture(shipped().data.path(), 'B', before), "");
  ASSERT_EQ(modding::read_game_picture(out.path(), 'B', after), "");
  int differ = 0;
  for (size_t i = 0; i < modding::PICTURE_PIXELS; ++i) {
    const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
    const bool inSymbol = x >= 4 && x <= 27 && y <= 19;
    if (inSymbol && before.pixels[i] == from) {
      EXPECT_EQ(after.pixels[i], to) << x << ", " << y;
    } else {
      // Also holds for the untouched pixels, which went through true colour too and must return to
      // the very entry they had.
      EXPECT_EQ(after.pixels[i], before.pixels[i]) << x << ", " << y;
    }
    differ += after.pixels[i] != before.pixels[i];
  }
  // changed was counted in the exported PNG and differ in the game's own files, so this ties the
  // two pixel layouts together.
  EXPECT_EQ(differ, changed);
  for (const std::string& f : GAME_FILES) {
    if (f != "KARMU_B.PCX") {
      EXPECT_EQ(out.read(f), shipped().data.read(f)) << f;
    }
  }
  EXPECT_EQ(art(out, {"check", out.path().string()}).status, 0);
}

// The energy of `s` at `hz` (a single-bin Fourier sum), per sample.
double energy_at(const std::vector<double>& s, double hz, double rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    re += s[i] * std::cos(2 * M_PI * hz * i / rate);
    im += s[i] * std::sin(2 * M_PI * hz * i / rate);
  }
  // A sine of amplitude A adds up to about A * N / 2 over N samples, so dividing the squared sum
  // by N * N gives about A * A / 4, whatever the length.
  return (re * re + im * im) / (static_cast<double>(s.size()) * s.size());
}

// A 16-bit WAV at 44.1 kHz: a 440 Hz tone, and a 10 kHz one the game's rate cannot carry, which
// must go rather than fold back to 2052 Hz.
TEST(ArtTool, AnyWavIsResampledToTheGamesRate) {
  TestFolder in, out;
  copy_exported(in);
  // Two seconds of sound; the two tones together peak at no more than 0.9, inside the range of -1
  // to 1.
  std::vector<float> sound(2 * 44100);
  for (size_t i = 0; i < sound.size(); ++i) {
    sound[i] = static_cast<float>(0.6 * std::sin(2 * M_PI * 440 * i / 44100.0) + 0.3 * std::sin(2 * M_PI * 10000 * i / 44100.0));
  }
  ASSERT_TRUE(pc::write_wav16(in / "karmu.wav", sound, 44100));
  const ProgramRun run = art(out, {"import", in.path().string(), out.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string wav = out.read("karmu.wav");
  ASSERT_GT(wav.size(), 128u);
  // Two seconds at 6026 samples a second are 12052 one-byte samples after the 128-byte header,
  // give or take 4 for rounding.
  EXPECT_NEAR(static_cast<double>(wav.size() - 128), 2 * 6026, 4);
  std::vector<double> tune;
  // Leaves out 100 samples at either end, so the edges of the sound affect neither the range check
  // nor the measured level.
  for (size_t i = 128 + 100; i + 100 < wav.size(); ++i) {
    const uint8_t v = static_cast<uint8_t>(wav[i]);
    ASSERT_GE(v, 62);
    ASSERT_LE(v, 133);
    // 97.5 is the middle of 62..133. Without removing it the constant offset would add to the
    // sums.
    tune.push_back(v - 97.5);
  }
  // 10000 Hz sampled at 6026 Hz would appear at 2 * 6026 - 10000 = 2052 Hz.
  const double tone = energy_at(tune, 440, 6026), folded = energy_at(tune, 2052, 6026);
  // Undoes the A * A / 4 of energy_at. Half the range 62..133 is 35.5, so an amplitude of 0.6
  // should come out near 21.3.
  EXPECT_NEAR(std::sqrt(tone) * 2, 0.6 * 35.5, 1.0) << "the tone keeps its level";
  // Energy goes with the square of the amplitude, so this allows the folded tone at most a
  // hundredth of the 440 Hz tone's amplitude.
  EXPECT_LT(folded, tone * 1e-4) << "nothing folds back";
}

TEST(ArtTool, RefusesEachBadInputWithOneLineAndWritesNothing) {
  const modding::PngPicture machine = png_of(shipped().exported / "KARMU_A.png");
  struct Case {
    const char* file;  // in the input folder
    // Writes its bad file as KARMU_X.png whatever the case is about; the loop below moves it over
    // the file named by the case. A case that writes none has spoiled the folder directly.
    std::function<void(const TestFolder&)> spoil;
    const char* says;  // after "karmu_art: IN/FILE: "
  };
  auto picture = [](int w, int h, std::function<void(int, int, uint8_t*)> colour) {
    // Captures by value, because the returned function runs long after picture has returned.
    return [=](const TestFolder& in) {
      std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) colour(x, y, &rgba[(static_cast<size_t>(y) * w + x) * 4]);
      }
      ASSERT_TRUE(pc::write_png_rgba(in / "KARMU_X.png", w, h, rgba));
    };
  };
  // Paints with entry 27 of picture A, a colour the import can place, so a case built on it fails
  // only for the reason it names.
  auto machineColour = [&](int, int, uint8_t* p) { std::copy_n(&machine.palette[3 * 27], 3, p); };
  // In the 300-colour case the pixel number modulo 300 is split over red and green, as 299 into 43
  // and 1, which makes exactly 300 distinct colours.
  const Case cases[] = {
      {"KARMU_B.png", picture(300, 200, machineColour), "300 x 200 pixels; the game's pictures are 320 x 200"},
      {"KARMU_C.png", picture(320, 200, [](int x, int y, uint8_t* p) { p[0] = static_cast<uint8_t>((y * 320 + x) % 300); p[1] = static_cast<uint8_t>((y * 320 + x) % 300 / 256); p[2] = 7; }),
       "300 colours; a picture has at most 256"},
      {"KARMU_D.png", picture(320, 200, [&](int x, int y, uint8_t* p) { machineColour(x, y, p); if (x == 5 && y == 7) p[0] = 1, p[1] = 2, p[2] = 3; }),
       "the colour #010203 at (5, 7) is not in picture A's palette"},
      {"KARMU_A.png", picture(320, 200, machineColour), "true-colour, but picture A brings the palette"},
      {"KARMU_A.png", [&](const TestFolder& in) {
         modding::PngPicture a = machine;
         std::fill_n(&a.palette[3 * 241], 3, 255);
         // Saved with its palette, so the refusal comes from the lamp entry and not from the
         // picture being true-colour.
         ASSERT_TRUE(pc::write_png_indexed(in / "KARMU_X.png", 320, 200, a.indices, a.palette));
       }, "palette entry 241 is a win lamp, which the game lights by adding 19"},
      {"KARMU_F.png", [](const TestFolder& in) { in.write("KARMU_X.png", ""); }, "empty"},
      {"KARMU_E.png", [](const TestFolder& in) { in.write("KARMU_X.png", "GIF89a this is not one"); }, "not a PNG picture"},
      {"KARMU_B.png", [](const TestFolder& in) { const std::string b = in.read("KARMU_B.png"); in.write("KARMU_X.png", b.substr(0, b.size() / 2)); },
       "a damaged PNG picture ("},
      {"KARMU_C.png", [](const TestFolder& in) { fs::remove(in / "KARMU_C.png"); }, "missing or cannot be read"},
      {"karmu.wav", [](const TestFolder& in) { ASSERT_TRUE(pc::write_wav16(in / "KARMU_X.png", std::vector<float>(100 * 44100, 0.1f), 44100)); },
       "lasts 100.0 s; the game plays at most 95.6 s of its tune (576000 samples at 6026 a second)"},
      {"karmu.wav", [](const TestFolder& in) { in.write("KARMU_X.png", in.read("KARMU_A.png")); }, "not a WAV file"},
      {"karmu.wav", [](const TestFolder& in) { in.write("KARMU_X.png", ""); }, "empty"},
  };
  for (const Case& c : cases) {
    TestFolder in, out;
    copy_exported(in);
    c.spoil(in);
    // The rename replaces the good copy already there. The test for existence is for the case that
    // removes a file and writes no other.
    if (fs::exists(in / "KARMU_X.png")) fs::rename(in / "KARMU_X.png", in / c.file);
    const ProgramRun run = art(out, {"import", in.path().string(), (out / "mod").string()});
    const std::string line = "karmu_art: " + (in / c.file).string() + ": " + c.says;
    EXPECT_EQ(run.status, 1) << line;
    // Compares only the start of the message, so a case may give just its opening words, as the
    // damaged PNG does.
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The mod folder does not exist before the run, so its absence shows that the import stopped
    // before creating anything.
    EXPECT_FALSE(fs::exists(out / "mod")) << line << ": nothing written";
  }
}

TEST(ArtTool, CheckSaysWhetherTheGameWouldStart) {
  const Shipped& s = shipped();
  struct Case {
    const char* what;
    std::function<void(const TestFolder&)> spoil;
    int status;
    // Begins with the file's name, because the loop below joins it to the folder's path as it
    // stands.
    const char* says;  // on standard error, "" for nothing
  };
  // A missing tune is reported and still gives status 0, while any picture fault gives 1. The two
  // altered headers differ in which byte is wrong, since byte 0 and byte 12 lead to different
  // messages.
  const Case cases[] = {
      {"the shipped files", [](const TestFolder&) {}, 0, ""},
      {"no tune", [](const TestFolder& d) { fs::remove(d / "karmu.wav"); }, 0,
       "karmu.wav: missing or not a file (the intro plays without music)"},
      {"a later header byte", [](const TestFolder& d) { std::string b = d.read("KARMU_B.PCX"); b[12] = 0; d.write("KARMU_B.PCX", b); }, 1,
       "KARMU_B.PCX: not a 320 x 200 PCX picture of 256 colours: its header differs (the game stops: \"KARMU_B.PCX is corrupted!\")"},
      {"a first byte", [](const TestFolder& d) { std::string b = d.read("KARMU_C.PCX"); b[0] = 0; d.write("KARMU_C.PCX", b); }, 1,
       "KARMU_C.PCX: not a PCX picture: its first bytes differ (the game stops)"},
      {"a missing picture", [](const TestFolder& d) { fs::remove(d / "KARMU_E.PCX"); }, 1,
       "KARMU_E.PCX: missing or not a file (the game stops: \"File KARMU_E.PCX not found!\")"},
  };
  for (const Case& c : cases) {
    TestFolder d;
    for (const std::string& f : GAME_FILES) d.write(f, s.data.read(f));
    c.spoil(d);
    const ProgramRun run = art(d, {"check", d.path().string()});
    EXPECT_EQ(run.status, c.status) << c.what;
    if (*c.says) {
      // Unlike the import cases this compares the whole of standard error, so a second line would
      // fail too.
      EXPECT_EQ(run.err, "karmu_art: " + (d / c.says).string() + "\n") << c.what;
    } else {
      EXPECT_EQ(run.err, "") << c.what;
    }
    EXPECT_NE(run.out.find(c.status == 0 ? ": the game starts" : ": the game would not start"), std::string::npos) << c.what;
  }
  TestFolder d;
  // Wrong usage has a status of its own, 2, apart from the 1 of a refused folder.
  EXPECT_EQ(art(d, {"check"}).status, 2);
  EXPECT_EQ(art(d, {"export", "x"}).err.rfind("usage: karmu_art export", 0), 0u);
}

}  // namespace
