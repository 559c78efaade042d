// The queue of blocks inside a wave device, shared by the device's consumer (an audio callback
// or a pacing thread) and the program's thread. The consumer takes bytes in order as one
// continuous stream and posts a notice for every block it finishes; it touches nothing else.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/message_queue.h"

namespace falare::platform {

// The buffer, in frames, that a sound card's stream takes from its queue at a time: about 23 ms
// at any rate (256 frames at 11025 Hz, 368 at 16000, 512 at 22050), a multiple of 8. The sound
// server holds about one such buffer ahead of what is heard, so this is what the stream adds to
// the time from a key to its sound, and how long a busy machine may keep the stream's thread
// waiting before the sound has a hole.
inline std::uint32_t StreamBufferFrames(std::uint32_t rate) {
  const std::uint64_t frames = (static_cast<std::uint64_t>(rate) * 23 + 999) / 1000;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>((frames + 7) / 8 * 8, 64, 8192));
}

class WaveBlockQueue {
 public:
  WaveBlockQueue(std::uint64_t serial, std::uint8_t silence) : serial_(serial), silence_(silence) {
    spare_.reserve(8);
  }

  // Copies the block in; buffers of finished blocks are reused.
  void Push(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) {
    if (bytes == 0) return;
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> buffer;
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
    buffer.assign(data, data + bytes);
    blocks_.push_back({std::move(buffer), tag});
  }

  // The one block queued plays again and again until Reset; this queue then posts no notices.
  void SetLooping(bool looping) {
    std::lock_guard lock(mutex_);
    looping_ = looping;
    if (looping) notify_ = false;
  }

  // Fills `out` with the next n bytes of sound, silence where none is queued; posts the notice of
  // every block that ends here. Returns the number of sound bytes taken. With `lead`, a block is
  // reported as soon as no more than `lead` bytes of the queue remain up to its end (it then
  // counts as given back, and plays on): the next sound can be queued before this one has run
  // out, so that one follows the other without a gap.
  std::size_t Fill(std::uint8_t* out, std::size_t n, std::size_t lead = 0) {
    std::lock_guard lock(mutex_);
    std::size_t done = 0;
    while (done < n && !blocks_.empty()) {
      Block& b = blocks_.front();
      std::size_t take = std::min(n - done, b.data.size() - pos_);
      std::memcpy(out + done, b.data.data() + pos_, take);
      done += take;
      pos_ += take;
      if (pos_ >= b.data.size()) {
        pos_ = 0;
        if (looping_ && blocks_.size() == 1) continue;
        FinishFront();
      }
    }
    if (done < n) std::memset(out + done, silence_, n - done);
    played_ += done;
    if (lead > 0 && !looping_) {
      std::size_t ahead = 0;
      for (std::size_t i = 0; i < blocks_.size(); ++i) {
        ahead += blocks_[i].data.size() - (i == 0 ? pos_ : 0);
        if (ahead > lead) break;
        Notify(blocks_[i]);
      }
    }
    return done;
  }

  // The sound still queued after every block has been reported (see Fill's lead), in order;
  // false, and nothing taken, when a block not yet reported remains (the sound was cut short).
  bool TakeReportedRest(std::vector<std::uint8_t>& rest) {
    std::lock_guard lock(mutex_);
    for (const Block& b : blocks_)
      if (!b.notified) return false;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      rest.insert(rest.end(), blocks_[i].data.begin() + static_cast<std::ptrdiff_t>(i == 0 ? pos_ : 0),
                  blocks_[i].data.end());
    blocks_.clear();
    pos_ = 0;
    return true;
  }

  // Gives every queued block back, oldest first, each with its notice.
  void ResetAll() {
    std::lock_guard lock(mutex_);
    looping_ = false;
    while (!blocks_.empty()) FinishFront();
    pos_ = 0;
  }

  bool Holds(std::int64_t tag) const {
    std::lock_guard lock(mutex_);
    for (const Block& b : blocks_)
      if (b.tag == tag && !b.notified) return true;
    return false;
  }

  bool Empty() const {
    std::lock_guard lock(mutex_);
    return blocks_.empty();
  }

  std::uint64_t Played() const { return played_.load(); }

 private:
  struct Block {
    std::vector<std::uint8_t> data;
    std::int64_t tag = 0;
    bool notified = false;
  };

  void Notify(Block& b) {
    if (b.notified) return;
    b.notified = true;
    if (notify_) ConsoleQueue().Post({MsgWaveDone, serial_, b.tag});
  }

  void FinishFront() {
    Block b = std::move(blocks_.front());
    blocks_.pop_front();
    Notify(b);
    if (spare_.size() < 8) spare_.push_back(std::move(b.data));
  }

  const std::uint64_t serial_;
  const std::uint8_t silence_;
  mutable std::mutex mutex_;
  std::deque<Block> blocks_;
  std::size_t pos_ = 0;
  bool looping_ = false;
  bool notify_ = true;  // a looping sound's blocks are never reported
  std::vector<std::vector<std::uint8_t>> spare_;
  std::atomic<std::uint64_t> played_{0};
};

}  // namespace falare::platform
