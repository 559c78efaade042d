// SPDX-License-Identifier: GPL-3.0-or-later
// The listener at the speaker: a recording stream on the sound server's null-sink monitor
// (libpulse, 5 ms fragments), which notes when each audible sample was played. Every figure that
// says "first audible sample" or "silence" is read here, for our programs and their peers alike.
//
// When the sound was played: each chunk read from the monitor comes with the stream's latency as
// the server reports it (pa_stream_get_latency: the time between the sample at the read index
// being played by the sink and now; negative on a monitor when the sink renders ahead of its
// clock). A sample k samples into the chunk was played at now - latency + k / rate. So the
// recorder's own delay (fragment, transport, resampling) is taken out the same way for everyone;
// the raw arrival time is kept too, and the median correction is reported.
#pragma once
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench/peer.h"

namespace falare::bench {

class MonitorRecorder {
 public:
  static constexpr int kRate = 44100;       // the null sink's own rate: no resampling
  static constexpr int kThreshold = 512;    // audible: at least 1/64 of full scale

  ~MonitorRecorder() { Stop(); }

  // Connects to the server in PULSE_SERVER and records `source`; false with `error` set when
  // the server or the source cannot be had.
  bool Start(std::string& error, const std::string& source = "falso.monitor") {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return Fail(error, "no libpulse main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "falare-bench-ear");
    pa_context_set_state_callback(context_, &MonitorRecorder::OnContext, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return Fail(error, std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context_)));
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return Fail(error, "the libpulse main loop did not start");
    }
    // Waits for the context, bounded: a dead server must not hang the benchmark.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || Clock::now() > until) {
        pa_threaded_mainloop_unlock(loop_);
        return Fail(error, "the sound server did not answer");
      }
      pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    stream_ = pa_stream_new(context_, "ear", &spec, nullptr);
    pa_stream_set_state_callback(stream_, &MonitorRecorder::OnStream, this);
    pa_stream_set_read_callback(stream_, &MonitorRecorder::OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return Fail(error, "cannot record " + source);
    }
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || Clock::now() > until) {
        pa_threaded_mainloop_unlock(loop_);
        return Fail(error, "cannot record " + source + ": " + pa_strerror(pa_context_errno(context_)));
      }
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    return true;
  }

  void Stop() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (stream_) pa_stream_unref(stream_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
    stream_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
  }

  // From now on, the first audible sample that arrives is kept (see FirstLoud).
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    first_ = {};
  }
  // The moment the first audible sample after Arm was played; none when nothing came within
  // `timeout`.
  Clock::time_point WaitFirstLoud(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cond_.wait_for(lock, timeout, [&] { return first_ != Clock::time_point{}; });
    armed_ = false;
    return first_;
  }
  // Waits until nothing audible has arrived for `quiet` (at most `limit`): the moment the last
  // audible sample was played, or none when the sound went on past the limit.
  Clock::time_point WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto now = Clock::now();
      if (now - lastLoudArrival_ >= quiet) return lastLoud_ == Clock::time_point{} ? now : lastLoud_;
      if (now >= until || !alive_) return {};
      cond_.wait_until(lock, std::min(until, lastLoudArrival_ + quiet));
    }
  }
  // The moment the latest audible sample was played (none before any sound).
  Clock::time_point LastLoud() {
    std::lock_guard lock(mutex_);
    return lastLoud_;
  }
  // Whether the stream still records.
  bool Alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }
  // Median of (arrival - played) over the chunks that carried the first sound of an Arm: how
  // much of the recorder's delay was taken out, in milliseconds.
  double MedianCorrectionMs() {
    std::lock_guard lock(mutex_);
    return Median(corrections_) * 1000;
  }

 private:
  static bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }
  static void OnContext(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
  }
  static void OnStream(pa_stream* s, void* p) {
    auto* self = static_cast<MonitorRecorder*>(p);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
      std::lock_guard lock(self->mutex_);
      self->alive_ = false;
      self->cond_.notify_all();
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }
  static void OnRead(pa_stream* s, std::size_t, void* p) {
    auto* self = static_cast<MonitorRecorder*>(p);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
      const auto now = Clock::now();
      // The first sample of this chunk was played at `start` (see the top of this file).
      pa_usec_t latency = 0;
      int negative = 0;
      auto start = now;
      if (pa_stream_get_latency(s, &latency, &negative) == 0)
        start = negative ? now + std::chrono::microseconds(latency) : now - std::chrono::microseconds(latency);
      if (data) self->Chunk(static_cast<const std::int16_t*>(data), bytes / 2, start, now);
      pa_stream_drop(s);
    }
    // Fresh timing at every fragment: the automatic updates grow up to seconds apart, and the
    // sink's latency changes as players come and go.
    if (!self->updating_) {
      self->updating_ = true;
      if (pa_operation* o = pa_stream_update_timing_info(s, &MonitorRecorder::OnTiming, self)) pa_operation_unref(o);
      else self->updating_ = false;
    }
  }
  static void OnTiming(pa_stream*, int, void* p) { static_cast<MonitorRecorder*>(p)->updating_ = false; }
  void Chunk(const std::int16_t* d, std::size_t n, Clock::time_point start, Clock::time_point now) {
    std::size_t firstLoud = n, lastLoud = n;
    for (std::size_t i = 0; i < n; ++i)
      if (std::abs(static_cast<int>(d[i])) >= kThreshold) {
        if (firstLoud == n) firstLoud = i;
        lastLoud = i;
      }
    if (firstLoud == n) return;
    const auto at = [&](std::size_t k) {
      return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(k) / kRate));
    };
    std::lock_guard lock(mutex_);
    lastLoud_ = at(lastLoud);
    lastLoudArrival_ = now;
    if (armed_ && first_ == Clock::time_point{}) {
      first_ = at(firstLoud);
      corrections_.push_back(Seconds(now - first_));
    }
    cond_.notify_all();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool alive_ = true;
  bool updating_ = false;  // a timing update is on its way (main loop thread only)
  bool armed_ = false;
  Clock::time_point first_{};
  Clock::time_point lastLoud_{};
  Clock::time_point lastLoudArrival_{};
  std::vector<double> corrections_;
};

}  // namespace falare::bench
