/*
 * Encodes screens and sound through FFmpeg into a temporary file that takes the final name at the
 * end. A screen is scaled, converted to the encoder's pixel format and sent as one frame; sound
 * waits in a FIFO until it fills an encoder frame. Both streams pass through the same encode step,
 * which hands their packets to one muxer. The calls go in the order open, add_frame and add_sound
 * as needed, then finish once. Errors come back as text, and the Encoder's destructor cleans up
 * after whatever stage was reached.
 */
#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/realtime/layout.h"
#include "platform/sdl/crisp_scaler.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Codecs {
  const char* muxer;
  const char* video;
  const char* audio;  // nullptr: no sound
};

// A null audio name means open never creates a sound encoder, and the null `audio` then makes
// add_sound and finish pass over the sound.
Codecs codecs_of(VideoKind kind) {
  switch (kind) {
    case VideoKind::WEBM: return {"webm", "libvpx-vp9", "libopus"};
    case VideoKind::MP4: return {"mp4", "libx264", "aac"};
    default: return {"apng", "apng", nullptr};
  }
}

// A name of its own beside `file`, created empty for this writer alone.
fs::path temporary_beside(const fs::path& file, std::string& error) {
  // "clips/a.mp4" gives the pattern "clips/.a.mp4.XXXXXX". Staying in the same directory lets the
  // final rename work without crossing file systems.
  std::string name = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  if (file.parent_path().empty()) name = "." + file.filename().string() + ".XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  // mkstemp writes the chosen letters into its argument, so it needs a writable, zero-terminated
  // copy.
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return {};
  }
  // The finished file gets the permissions any new file gets, not those of a private one.
  const mode_t mask = umask(0);
  // The mask can only be read by replacing it, so the old one goes straight back. A mask of 022
  // gives the file 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return fs::path(buffer.data());
}

}  // namespace

// The case of the extension does not matter: "CLIP.PNG" is an APNG. `kind` is left untouched when
// the answer is false.
bool video_kind(const fs::path& file, VideoKind& kind) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".webm") kind = VideoKind::WEBM;
  else if (ext == ".mp4") kind = VideoKind::MP4;
  else if (ext == ".apng" || ext == ".png") kind = VideoKind::APNG;
  else return false;
  return true;
}

// Owns every FFmpeg object and the temporary file of one video. The pointers start null, so an
// open that stops halfway can still be destroyed. `frames` and `samples` double as the next
// timestamps, counted in 1/framesPerSecond and 1/sampleRate.
struct VideoWriter::Encoder {
  fs::path file, temporary;
  VideoFormat format;
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* convert = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVPacket* packet = nullptr;
  CrispScaler scaler;
  std::vector<uint32_t> scaled;
  std::vector<uint32_t> last;  // the screen of the last frame
  int64_t frames = 0, samples = 0;
  bool finished = false;

  ~Encoder() {
    // avformat_free_context does not close the output, so that comes first. After a completed
    // finish pb is already null.
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(convert);
    av_frame_free(&picture);
    av_frame_free(&sound);
    if (fifo) av_audio_fifo_free(fifo);
    av_packet_free(&packet);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    if (!finished && !temporary.empty()) fs::remove(temporary, ec);
  }

  std::string fail(const std::string& what) const { return file.string() + ": " + what; }

  // Sends a frame (nullptr: the end) and writes every packet the encoder gives back.
  std::string encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) return fail("the encoder refused a frame (" + av_error(r) + ")");
    // An encoder may hold frames back, so one frame sent can yield no packet or several.
    while ((r = avcodec_receive_packet(codec, packet)) >= 0) {
      // The muxer may choose its own time base when the header is written. If the stream counts
      // milliseconds, frame 35 at 70 frames a second changes from 35 to 500.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank for the next round. The muxer may
      // hold it until the other stream catches up, to keep both in time order.
      r = av_interleaved_write_frame(out, packet);
      // Output is buffered, so a failed write can show up in pb->error while the call itself
      // reports success.
      if (r < 0 || out->pb->error < 0) {
        return fail("cannot be written (" + av_error(r < 0 ? r : out->pb->error) + ")");
      }
    }
    // EAGAIN means the encoder wants more input, and EOF that it is empty after the closing
    // nullptr; both are normal ends of the loop.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? "" : fail("the encoder failed (" + av_error(r) + ")");
  }

  std::string open_video(const Codecs& c, VideoKind kind) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.video);
    if (!codec) return fail(std::string("this FFmpeg has no ") + c.video + " encoder");
    video = avcodec_alloc_context3(codec);
    videoStream = avformat_new_stream(out, nullptr);
    if (!video || !videoStream) return fail("out of memory");
    video->width = format.width;
    video->height = format.height;
    // One tick is one frame, so a picture's timestamp is simply its number.
    video->time_base = AVRational{1, format.framesPerSecond};
    video->framerate = AVRational{format.framesPerSecond, 1};
    video->thread_count = format.threads;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (kind == VideoKind::APNG) {
      video->pix_fmt = AV_PIX_FMT_RGB24;
    } else {
      video->pix_fmt = AV_PIX_FMT_YUV420P;
      // At most four seconds between key frames, 280 frames at 70 a second, which bounds how far a
      // player must decode after a seek.
      video->gop_size = format.framesPerSecond * 4;
      // These tags tell players how to turn the YUV values back into RGB: limited range and the
      // BT.601 matrix, which is also swscale's default for the conversion.
      video->color_range = AVCOL_RANGE_MPEG;
      video->colorspace = AVCOL_SPC_SMPTE170M;
      video->color_primaries = AVCOL_PRI_SMPTE170M;
      video->color_trc = AVCOL_TRC_SMPTE170M;
    }
    // Containers with this flag keep the codec's setup data in their own header instead of in the
    // stream. The encoder must know before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (kind == VideoKind::WEBM) {
      // Real-time speed; a constant quality that keeps the pixels' edges.
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "crf", "20", 0);
      // libvpx takes crf as a constant quality only when the bit rate is 0; otherwise the rate
      // acts as a limit.
      av_dict_set(&options, "b", "0", 0);
      av_dict_set(&options, "row-mt", "1", 0);
    } else if (kind == VideoKind::MP4) {
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "crf", "16", 0);
      av_dict_set(&options, "tune", "animation", 0);
    } else {
      av_dict_set(&options, "pred", "mixed", 0);
    }
    const int r = avcodec_open2(video, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (r < 0) return fail(std::string("cannot start the ") + c.video + " encoder (" + av_error(r) + ")");
    // Copied only after the encoder is open, because opening fills in the setup data the muxer
    // writes to the header.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    // Source and target sizes are equal, so this changes only the pixel format; `scaler` has done
    // the enlarging. BGRA is the byte order of 0xAARRGGBB on a little-endian machine.
    convert = sws_getContext(format.width, format.height, AV_PIX_FMT_BGRA, format.width, format.height,
                             video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    picture = av_frame_alloc();
    if (!convert || !picture) return fail("out of memory");
    picture->format = video->pix_fmt;
    picture->width = format.width;
    picture->height = format.height;
    // The buffer is sized from the format, width and height, which therefore have to be set first.
    if (av_frame_get_buffer(picture, 0) < 0) return fail("out of memory");
    const ScreenRect area{0, 0, format.width, format.height};
    scaler.set_size(format.width, format.height, crisp_scale(area, 1 << 14, 1 << 14));
    scaled.assign(static_cast<size_t>(format.width) * static_cast<size_t>(format.height), 0);
    return "";
  }

  std::string open_audio(const Codecs& c) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.audio);
    if (!codec) return fail(std::string("this FFmpeg has no ") + c.audio + " encoder");
    audio = avcodec_alloc_context3(codec);
    audioStream = avformat_new_stream(out, nullptr);
    if (!audio || !audioStream) return fail("out of memory");
    // Mono floats: the encoder's own layout of them (one plane or interleaved is the same for one).
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The first float format in the encoder's list wins; FLTP stays when the list is absent or has
    // none.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) {
        audio->sample_fmt = *f;
        break;
      }
    }
    audio->sample_rate = format.sampleRate;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->bit_rate = 128000;
    audio->time_base = AVRational{1, format.sampleRate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(audio, codec, nullptr);
    if (r < 0) return fail(std::string("cannot start the ") + c.audio + " encoder (" + av_error(r) + ")");
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;
    sound = av_frame_alloc();
    // 4096 is only the starting size, as the FIFO grows when more is written.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 1, 4096);
    if (!sound || !fifo) return fail("out of memory");
    return "";
  }

  // Encodes the sound in whole encoder frames; at the end (`all`) also what is left.
  std::string drain_sound(bool all) {
    // A frame_size of 0 means the encoder takes any length, and 1024 is used. With 1024 and 2500
    // samples waiting, two frames go out and 452 samples stay for the next call, or leave as a
    // short frame when `all` is set. Only the last frame may be short.
    const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(size, av_audio_fifo_size(fifo));
      // The encoder may still refer to the previous buffer, so each round takes a new one.
      // Unreferencing also resets the frame's fields, which is why they are set again.
      av_frame_unref(sound);
      sound->nb_samples = n;
      sound->format = audio->sample_fmt;
      sound->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
      if (av_frame_get_buffer(sound, 0) < 0) return fail("out of memory");
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n);
      // The time of a frame is the number of samples sent before it.
      sound->pts = samples;
      samples += n;
      const std::string e = encode(audio, audioStream, sound);
      if (!e.empty()) return e;
    }
    return "";
  }
};

// Defined here, where Encoder is complete, because the unique_ptr has to be able to delete it.
VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

int64_t VideoWriter::frames() const { return e_ ? e_->frames : 0; }

std::string VideoWriter::open(const fs::path& file, const VideoFormat& format) {
  // The libraries' own notes would go to standard error beside the one line a failure gives.
  av_log_set_level(AV_LOG_QUIET);
  // Replaces any Encoder from an earlier open, which removes that one's file if it was not
  // finished. On a failure below the new one stays in e_, and its temporary file goes when it is
  // destroyed.
  e_ = std::make_unique<Encoder>();
  Encoder& e = *e_;
  e.file = file;
  e.format = format;
  VideoKind kind;
  if (!video_kind(file, kind)) return e.fail("a video's name ends in .webm, .mp4, .apng or .png");
  // YUV420P stores one colour sample for each 2 x 2 block of pixels, hence the even sizes. These
  // checks come before the temporary file is made, so a refused request creates nothing.
  if (format.width < 320 || format.height < 200 || format.width > 7680 || format.height > 4320 ||
      format.width % 2 != 0 || format.height % 2 != 0) {
    return e.fail("the picture's size must be even, from 320 x 200 to 7680 x 4320");
  }
  if (format.framesPerSecond < 1 || format.framesPerSecond > 70) return e.fail("1 to 70 frames a second");
  std::string why;
  e.temporary = temporary_beside(file, why);
  if (e.temporary.empty()) return e.fail("cannot be written (" + why + ")");
  const Codecs c = codecs_of(kind);
  // The muxer is named outright because the temporary name ends in random letters, from which
  // FFmpeg could not guess it.
  int r = avformat_alloc_output_context2(&e.out, nullptr, c.muxer, e.temporary.string().c_str());
  if (r < 0 || !e.out) return e.fail("no " + std::string(c.muxer) + " writer (" + av_error(r) + ")");
  e.out->flags |= AVFMT_FLAG_BITEXACT;  // no version or time in the file: the same game, the same bytes
  e.packet = av_packet_alloc();
  if (!e.packet) return e.fail("out of memory");
  std::string error = e.open_video(c, kind);
  if (error.empty() && c.audio) error = e.open_audio(c);
  if (!error.empty()) return error;
  // Both streams must be complete before the header is written, so the output is opened only after
  // the encoders.
  r = avio_open(&e.out->pb, e.temporary.string().c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return e.fail("cannot be written (" + av_error(r) + ")");
  AVDictionary* options = nullptr;
  // Moves the index to the front of the file when the trailer is written, so that playback can
  // begin before the whole file has arrived.
  if (kind == VideoKind::MP4) av_dict_set(&options, "movflags", "+faststart", 0);
  if (kind == VideoKind::APNG) av_dict_set(&options, "plays", "0", 0);  // loops for ever
  r = avformat_write_header(e.out, &options);
  av_dict_free(&options);
  if (r < 0) return e.fail("cannot be written (" + av_error(r) + ")");
  return "";
}

std::string VideoWriter::add_frame(const uint32_t* screen) {
  if (!e_ || !e_->video) return "no video open";
  Encoder& e = *e_;
  // Most frames show the screen of the one before: the picture made for that is sent again.
  constexpr size_t pixels = 320 * 200;
  // `last` is empty only before the first frame, which is therefore converted whatever it shows.
  if (e.last.empty() || !std::equal(screen, screen + pixels, e.last.begin())) {
    e.last.assign(screen, screen + pixels);
    e.scaler.scale(screen, e.scaled.data(), e.format.width * 4);
    // The encoder may still hold the picture of an earlier frame. This gives the frame a buffer of
    // its own in that case, so the new pixels do not alter the old picture.
    if (av_frame_make_writable(e.picture) < 0) return e.fail("out of memory");
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(e.scaled.data())};
    const int strides[1] = {e.format.width * 4};
    sws_scale(e.convert, planes, strides, 0, e.format.height, e.picture->data, e.picture->linesize);
  }
  // A repeated picture still needs a new timestamp, as each must be later than the one before.
  e.picture->pts = e.frames++;
  return e.encode(e.video, e.videoStream, e.picture);
}

std::string VideoWriter::add_sound(const float* samples, size_t count) {
  if (!e_ || !e_->video) return "no video open";
  Encoder& e = *e_;
  if (!e.audio || count == 0) return "";
  // The FIFO takes an array of plane pointers, and mono needs just one, whether the format is
  // planar or interleaved. The samples are only read, despite the cast.
  void* planes[1] = {const_cast<float*>(samples)};
  if (av_audio_fifo_write(e.fifo, planes, static_cast<int>(count)) < static_cast<int>(count)) {
    return e.fail("out of memory");
  }
  return e.drain_sound(false);
}

std::string VideoWriter::finish() {
  if (!e_ || !e_->video) return "no video open";
  Encoder& e = *e_;
  // A nullptr frame makes the encoder give up what it held back, after which it takes no more
  // frames. For the sound, the short remainder has to go in before that signal.
  std::string error = e.encode(e.video, e.videoStream, nullptr);
  if (error.empty() && e.audio) error = e.drain_sound(true);
  if (error.empty() && e.audio) error = e.encode(e.audio, e.audioStream, nullptr);
  if (!error.empty()) return error;
  // The trailer needs every packet of both streams, so it follows both flushes.
  int r = av_write_trailer(e.out);
  if (r < 0 || e.out->pb->error < 0) return e.fail("cannot be written (" + av_error(r < 0 ? r : e.out->pb->error) + ")");
  // Closing writes out the last buffered bytes and can fail too, so its result is checked before
  // the file gets its name.
  r = avio_closep(&e.out->pb);
  if (r < 0) return e.fail("cannot be written (" + av_error(r) + ")");
  std::error_code ec;
  // Replaces an existing file of that name, which has stayed as it was until now. Each earlier
  // failure returns with `finished` still false, so the destructor removes the temporary file.
  fs::rename(e.temporary, e.file, ec);
  if (ec) return e.fail("cannot be written (" + ec.message() + ")");
  e.finished = true;
  return "";
}

}  // namespace pc
