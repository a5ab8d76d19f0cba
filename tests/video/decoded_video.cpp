/*
 * Decodes a media file in one pass: each packet goes to the video or audio decoder by its stream
 * index, and one lambda then drains the frames that are ready. Video frames are counted as they
 * leave the decoder, so the numbers asked for are positions in output order. After the last packet
 * both decoders are flushed.
 */
#include "decoded_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {

// Releases everything on each return path of decode_video; the library's free functions accept
// null, so a half-opened reader is released the same way.
struct Reader {
  AVFormatContext* in = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* convert = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  ~Reader() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&in);
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

AVCodecContext* open_decoder(AVStream* s) {
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c) return nullptr;
  avcodec_parameters_to_context(c, s->codecpar);
  // Freeing also sets c to null, so a codec that fails to open is reported like a missing one.
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

}  // namespace

DecodedVideo decode_video(const std::filesystem::path& file, const std::vector<int64_t>& keep) {
  av_log_set_level(AV_LOG_QUIET);
  DecodedVideo d;
  Reader r;
  if (avformat_open_input(&r.in, file.string().c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(r.in, nullptr) < 0) {
    d.error = "cannot be opened";
    return d;
  }
  const int vs = av_find_best_stream(r.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int as = av_find_best_stream(r.in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vs < 0 || !(r.video = open_decoder(r.in->streams[vs]))) {
    d.error = "no video stream";
    return d;
  }
  d.videoCodec = avcodec_get_name(r.video->codec_id);
  d.width = r.video->width;
  d.height = r.video->height;
  d.framesPerSecond = av_q2d(r.in->streams[vs]->avg_frame_rate);
  if (as >= 0 && (r.audio = open_decoder(r.in->streams[as]))) {
    d.audioCodec = avcodec_get_name(r.audio->codec_id);
    d.sampleRate = r.audio->sample_rate;
  }
  // One slot per number asked for; a number the film never reaches leaves its slot empty.
  d.frames.resize(keep.size());
  auto take = [&](AVCodecContext* c) {
    while (avcodec_receive_frame(c, r.frame) >= 0) {
      if (c == r.video) {
        for (size_t k = 0; k < keep.size(); ++k) {
          // The search goes on after a match, so a number listed twice fills both slots.
          if (keep[k] != d.frameCount) continue;
          r.convert = sws_getCachedContext(r.convert, d.width, d.height, static_cast<AVPixelFormat>(r.frame->format),
                                           d.width, d.height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND,
                                           nullptr, nullptr, nullptr);
          d.frames[k].assign(static_cast<size_t>(d.width) * d.height, 0);
          uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(d.frames[k].data())};
          const int strides[1] = {d.width * 4};
          sws_scale(r.convert, r.frame->data, r.frame->linesize, 0, d.height, planes, strides);
        }
        ++d.frameCount;
      } else {
        const float* s = reinterpret_cast<const float*>(r.frame->data[0]);
        if (r.frame->format == AV_SAMPLE_FMT_FLT || r.frame->format == AV_SAMPLE_FMT_FLTP) {
          d.sound.insert(d.sound.end(), s, s + r.frame->nb_samples);  // mono: the first channel
        }
      }
      av_frame_unref(r.frame);
    }
  };
  while (av_read_frame(r.in, r.packet) >= 0) {
    // Without sound `as` is negative and matches no packet, so only video is decoded.
    AVCodecContext* c = r.packet->stream_index == vs ? r.video : r.packet->stream_index == as ? r.audio : nullptr;
    if (c && avcodec_send_packet(c, r.packet) >= 0) take(c);
    av_packet_unref(r.packet);
  }
  // A null packet makes a decoder give up the frames it still holds back; without it the last ones
  // would be missing from frameCount and sound.
  for (AVCodecContext* c : {r.video, r.audio}) {
    if (c && avcodec_send_packet(c, nullptr) >= 0) take(c);
  }
  return d;
}
