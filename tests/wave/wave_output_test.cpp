/*
 * Exercises the wave output layer against the fake device: FindWaveData's RIFF scanning,
 * PlayWaveFile's results and how sound is cut into blocks, padding of short blocks, when the
 * device opens, closes and resets, the rotation of queue slots, keys that stop sound, Unprepare
 * error reports, and CutPeriods. Fixture tests read what the device was given from log_. With hold
 * set, blocks stay queued so QueuedBlocks can be checked; otherwise each block is given back at
 * once through the console queue. Several cases copy their input into buffers of exact size, so
 * any read past the end shows up under sanitizers.
 */
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "wave_fixture.h"

namespace falare::testing {
namespace {

// 8-bit unsigned sine around the silence level 128 with amplitude 100, so values stay within 28 to
// 228; the period is counted in samples.
std::vector<std::uint8_t> Tone8(std::size_t n, int period = 100) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(2 * M_PI * i / period)));
  return v;
}

// 16-bit signed sine of amplitude 20000, stored low byte first, two bytes per sample.
std::vector<std::uint8_t> Tone16(std::size_t samples, int period) {
  std::vector<std::uint8_t> v;
  for (std::size_t i = 0; i < samples; ++i)
    Put16(v, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                 std::lround(20000 * std::sin(2 * M_PI * i / period)))));
  return v;
}

// ---- RIFF reading

struct ImageCase {
  const char* name;
  std::vector<std::uint8_t> image;
  std::size_t available;  // 0: the whole image
  bool found;
  // Expected data size after clipping to the bytes available.
  std::uint32_t size;
  std::ptrdiff_t offset;  // where the sound starts
};

// Builds an image whose fmt chunk always says 11025 Hz, 8-bit mono under the given id, with an
// optional extra chunk and an optional data chunk whose declared size may differ from the bytes
// actually written.
std::vector<std::uint8_t> Chunked(const char* riff, const char* fmt, const char* extra,
                                  std::uint32_t extraSize, const char* data, std::uint32_t dataSize,
                                  std::uint32_t actualData, std::uint32_t riffSize = 0) {
  std::vector<std::uint8_t> v;
  PutId(v, riff);
  Put32(v, 0);
  PutId(v, "WAVE");
  PutId(v, fmt);
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, 1);
  Put32(v, 11025);
  Put32(v, 11025);
  Put16(v, 1);
  Put16(v, 8);
  if (extra) {
    PutId(v, extra);
    Put32(v, extraSize);
    // A declared size of 1000 or more writes no bytes at all, so huge sizes describe a chunk that
    // runs past the image.
    if (extraSize < 1000) v.insert(v.end(), extraSize, 7);
  }
  if (data) {
    PutId(v, data);
    Put32(v, dataSize);
    v.insert(v.end(), actualData, 128);
  }
  // With riffSize 0, the RIFF size is patched to the real length after the first eight bytes.
  std::uint32_t rs = riffSize ? riffSize : static_cast<std::uint32_t>(v.size() - 8);
  v[4] = rs & 0xFF;
  v[5] = (rs >> 8) & 0xFF;
  v[6] = (rs >> 16) & 0xFF;
  v[7] = rs >> 24;
  return v;
}

TEST(FindWaveData, Rules) {
  // Offsets: 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header; skipping a
  // 10-byte LIST adds 18, giving 62. With 144 bytes available, the data is cut to 144 − 44 = 100.
  const ImageCase cases[] = {
      {"canonical", Chunked("RIFF", "fmt ", nullptr, 0, "data", 300, 300), 0, true, 300, 44},
      {"lower case", Chunked("riff", "FMT ", nullptr, 0, "Data", 300, 300), 0, true, 300, 44},
      {"chunk skipped", Chunked("RIFF", "fmt ", "LIST", 10, "data", 300, 300), 0, true, 300, 62},
      {"no fmt at 12", Chunked("RIFF", "LIST", nullptr, 0, "data", 300, 300), 0, false, 0, 0},
      {"not RIFF", Chunked("RIFX", "fmt ", nullptr, 0, "data", 300, 300), 0, false, 0, 0},
      {"no data", Chunked("RIFF", "fmt ", "LIST", 10, nullptr, 0, 0), 0, false, 0, 0},
      {"data cut at RIFF end", Chunked("RIFF", "fmt ", nullptr, 0, "data", 900, 300), 0, true, 300, 44},
      {"huge chunk", Chunked("RIFF", "fmt ", "junk", 0xFFFFFFF0u, "data", 300, 300), 0, false, 0, 0},
      {"RIFF size beyond image", Chunked("RIFF", "fmt ", nullptr, 0, "data", 300, 300, 0xFFFFFF00u),
       0, true, 300, 44},
      {"truncated image", Chunked("RIFF", "fmt ", nullptr, 0, "data", 300, 300), 144, true, 100, 44},
      {"truncated header", Chunked("RIFF", "fmt ", nullptr, 0, "data", 300, 300), 30, false, 0, 0},
  };
  for (const auto& c : cases) {
    WaveData w;
    // The image is copied into a buffer of exactly the bytes available, so a read past them
    // is an overrun the sanitizers see.
    std::size_t n = c.available ? c.available : c.image.size();
    std::vector<std::uint8_t> exact(c.image.begin(), c.image.begin() + static_cast<long>(n));
    EXPECT_EQ(FindWaveData(exact.data(), exact.size(), w), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(w.size, c.size) << c.name;
      EXPECT_EQ(w.rate, 11025u) << c.name;
      EXPECT_EQ(w.bits, 8) << c.name;
      EXPECT_EQ(w.channels, 1) << c.name;
      // The data pointer must point into the copy, at the expected offset.
      EXPECT_EQ(w.data - exact.data(), c.offset) << c.name;
    }
  }
}

struct FileCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::int32_t result;
  std::size_t played;
};

TEST_F(WaveTest, PlayWaveFileResults) {
  auto good = Chunked("RIFF", "fmt ", nullptr, 0, "data", 1000, 1000);
  auto bigFormat = MakeWave(Tone8(500), 11025, 8, 1);
  {
    // A format chunk of 70000 bytes: larger than the work buffer, read past without overrun.
    std::vector<std::uint8_t> v(bigFormat.begin(), bigFormat.begin() + 36);
    // Bytes 16 to 19 hold the fmt chunk size; 70000 needs only three of them, and byte 19 stays 0.
    v[16] = 70000 & 0xFF;
    v[17] = (70000 >> 8) & 0xFF;
    v[18] = 70000 >> 16;
    // The 16 real format bytes stay, so 70000 − 16 zeros fill the rest of the declared chunk
    // before the data chunk is appended.
    v.insert(v.end(), 70000 - 16, 0);
    v.insert(v.end(), bigFormat.begin() + 36, bigFormat.end());
    bigFormat = v;
  }
  // The cases expect -1 for unreadable or short files even when part was played (cut short writes
  // 3000 of 5000), while a data size with the top bit set and an empty data chunk both return 0
  // with nothing played.
  const FileCase cases[] = {
      {"good", good, 0, 1000},
      {"lower case", Chunked("riff", "fmt ", "list", 4, "data", 1000, 1000), 0, 1000},
      {"twelve bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), -1, 0},
      {"second chunk not fmt", Chunked("RIFF", "LIST", nullptr, 0, "data", 1000, 1000), -1, 0},
      {"no data", Chunked("RIFF", "fmt ", "LIST", 10, nullptr, 0, 0), -1, 0},
      {"cut short", Chunked("RIFF", "fmt ", nullptr, 0, "data", 5000, 3000), -1, 3000},
      {"huge skipped chunk", Chunked("RIFF", "fmt ", "junk", 0x7FFFFFF0u, "data", 100, 100), -1, 0},
      {"negative data size", Chunked("RIFF", "fmt ", nullptr, 0, "data", 0x80000000u, 100), 0, 0},
      {"empty data", Chunked("RIFF", "fmt ", nullptr, 0, "data", 0, 0), 0, 0},
      {"format larger than the buffer", bigFormat, 0, 500},
  };
  for (const auto& c : cases) {
    // Each case counts only its own blocks.
    log_.blocks.clear();
    std::string path = WriteFile("case.wav", c.bytes);
    EXPECT_EQ(PlayWaveFile(path), c.result) << c.name;
    std::size_t played = 0;
    for (const auto& b : log_.blocks) played += b.size();
    EXPECT_EQ(played, c.played) << c.name;
    // Whatever the outcome, each case must end with the device closed and no slots in use.
    EXPECT_FALSE(WaveDeviceIsOpen()) << c.name;
    EXPECT_EQ(QueuedBlocks, 0) << c.name;
  }
  EXPECT_EQ(PlayWaveFile((dir_ / "missing.wav").string()), -1);
}

// The cases expect full pieces of 65534 bytes, except that a last piece under 256 is avoided by
// shortening the piece before it by 256: 65600 gives 65278 + 322, while 65790 leaves exactly 256
// and stays 65534 + 256.
TEST_F(WaveTest, PieceSizes) {
  const struct {
    std::uint32_t data;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {65600, {65278, 322}},
      {131168, {65534, 65278, 356}},
      {65534, {65534}},
      {65790, {65534, 256}},
  };
  for (const auto& c : cases) {
    log_.blocks.clear();
    std::vector<std::uint8_t> pcm(c.data);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(PlayWaveFile(WriteFile("p.wav", MakeWave(pcm, 22050, 16, 1))), 0);
    EXPECT_EQ(BlockSizes(), c.pieces) << c.data;
    // The pieces together are the file's sound, in order.
    std::vector<std::uint8_t> all;
    for (const auto& b : log_.blocks) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, pcm) << c.data;
  }
}

TEST_F(WaveTest, ShortBlocksArePaddedWithSilence) {
  std::vector<std::uint8_t> pcm(100, 200);
  ASSERT_EQ(PlayPcm(pcm.data(), 100, 11025, 1, 8), 0);
  ASSERT_EQ(log_.blocks.size(), 1u);
  const auto& b = log_.blocks[0];
  // A 100-byte sound is padded up to a 256-byte block.
  ASSERT_EQ(b.size(), 256u);
  EXPECT_EQ(std::count(b.begin(), b.begin() + 99, 200), 99);
  EXPECT_EQ(std::count(b.begin() + 99, b.end(), 128), 157);  // byte 99 and the padding

  // 16-bit sound: padded with its own silence, its last byte kept.
  ASSERT_EQ(PlayPcm(pcm.data(), 100, 11025, 1, 16), 0);
  const auto& w = log_.blocks.back();
  ASSERT_EQ(w.size(), 256u);
  EXPECT_EQ(std::count(w.begin(), w.begin() + 100, 200), 100);
  EXPECT_EQ(std::count(w.begin() + 100, w.end(), 0), 156);

  // 8-bit mono: every block shorter than a full slot ends in silence.
  std::vector<std::uint8_t> longer(65534 + 1000, 200);
  log_.blocks.clear();
  ASSERT_EQ(PlayPcm(longer.data(), static_cast<std::uint32_t>(longer.size()), 11025, 1, 8), 0);
  // The 1000-byte remainder is not under 256, so no piece is shortened; only the short last block
  // has its end silenced.
  ASSERT_EQ(BlockSizes(), (std::vector<std::size_t>{65534, 1000}));
  EXPECT_EQ(log_.blocks[0].back(), 200);
  EXPECT_EQ(log_.blocks[1].back(), 128);
  EXPECT_EQ(longer.back(), 200);  // the caller's sound is untouched
}

TEST_F(WaveTest, DeviceOpensOncePerFormat) {
  std::vector<std::uint8_t> pcm(1000, 128);
  log_.hold = true;  // blocks stay queued until the device is reset
  PlayPcm(pcm.data(), 1000, 11025, 1, 8);
  PlayPcm(pcm.data(), 1000, 11025, 1, 8);
  EXPECT_EQ(log_.opens.size(), 1u);
  // Both plays share one open device, each in its own queued slot.
  EXPECT_EQ(QueuedBlocks, 2);
  log_.hold = false;
  // Another format first lets the queued sound end (here a waiting key stops it, and the new
  // sound too), then reopens.
  PostToConsole(platform::MsgChar, 'x');
  PlayPcm(pcm.data(), 1000, 22050, 2, 16);
  // The format change resets the held blocks once; the block count staying at 2 shows the new
  // sound was never written.
  EXPECT_EQ(log_.resets, 1);
  EXPECT_EQ(log_.blocks.size(), 2u);
  // The key that stopped the sound is still left for the reader.
  EXPECT_EQ(GetKey(), 'x');
  PlayPcm(pcm.data(), 1000, 22050, 2, 16);
  // This play has to open the device a third time, with the same format as opens[1].
  ASSERT_EQ(log_.opens.size(), 3u);
  EXPECT_EQ(log_.opens[1], (platform::WaveFormat{22050, 16, 2}));
  EXPECT_EQ(log_.blocks.size(), 3u);
  EXPECT_EQ(log_.openDevices, 1);
  // Once WavePlaying reports nothing playing, the next checks expect the device to be closed and
  // no fake left open.
  EXPECT_FALSE(WavePlaying());
  EXPECT_FALSE(WaveDeviceIsOpen());
  EXPECT_EQ(log_.openDevices, 0);
}

TEST_F(WaveTest, FormatChangeWaitsForTheOldSound) {
  std::vector<std::uint8_t> pcm(1000, 128);
  PlayPcm(pcm.data(), 1000, 11025, 1, 8);  // given back at once, not yet polled
  EXPECT_TRUE(WaveDeviceIsOpen());
  PlayPcm(pcm.data(), 1000, 16000, 1, 16);
  ASSERT_EQ(log_.opens.size(), 2u);
  // The old device is closed before the new format opens: two opens, one close.
  EXPECT_EQ(log_.closes, 1);
  EXPECT_EQ(log_.blocks.size(), 2u);
}

TEST_F(WaveTest, TreatmentsChooseTheDeviceFormat) {
  // Faster raises the device rate by half, truncated: 11025 gives 16537 and 22050 gives 33075.
  // Cutting opens 16-bit mono as 8-bit, but 16-bit stereo opens unchanged.
  const struct {
    bool faster, cut;
    std::uint32_t rate;
    std::uint16_t channels, bits;
    platform::WaveFormat opened;
  } cases[] = {
      {true, false, 11025, 1, 8, {16537, 8, 1}},
      {true, false, 22050, 1, 16, {33075, 16, 1}},
      {false, true, 22050, 1, 16, {22050, 8, 1}},
      {false, true, 22050, 2, 16, {22050, 16, 2}},
      {true, true, 11025, 1, 16, {16537, 8, 1}},
  };
  std::vector<std::uint8_t> pcm = Tone16(3000, 400);
  for (const auto& c : cases) {
    log_.opens.clear();
    log_.blocks.clear();
    // WaveFaster and WaveCutPeriods are global switches, set afresh for each case.
    WaveFaster = c.faster;
    WaveCutPeriods = c.cut;
    std::vector<std::uint8_t> copy = pcm;
    ASSERT_EQ(PlayWaveFile(WriteFile("t.wav", MakeWave(copy, c.rate, c.bits, c.channels))), 0);
    ASSERT_EQ(log_.opens.size(), 1u);
    EXPECT_EQ(log_.opens[0], c.opened) << c.rate << " " << c.faster << c.cut;
    // Only the first block is measured; 3000 16-bit samples are 6000 bytes, which fit in one
    // block.
    std::size_t played = log_.blocks[0].size();
    // Only mono sound is cut; every other case must keep every byte.
    if (c.cut && c.channels == 1)
      EXPECT_LT(played, pcm.size() / 2);  // reduced to 8 bits, then periods dropped
    else
      EXPECT_EQ(played, pcm.size());
  }
}

TEST_F(WaveTest, StopWaveGivesEveryBlockBack) {
  log_.hold = true;
  // Four full 65534-byte pieces fill four slots while hold keeps them queued.
  std::vector<std::uint8_t> pcm(4 * 65534, 128);
  ASSERT_EQ(PlayPcm(pcm.data(), static_cast<std::uint32_t>(pcm.size()), 11025, 1, 8), 0);
  EXPECT_EQ(QueuedBlocks, 4);
  // StopWave resets the device once, which gives back the held blocks, and closes it.
  StopWave();
  EXPECT_EQ(QueuedBlocks, 0);
  EXPECT_EQ(log_.resets, 1);
  EXPECT_FALSE(WaveDeviceIsOpen());
  EXPECT_EQ(log_.openDevices, 0);
  // The slots are free again: four more blocks queue.
  ASSERT_EQ(PlayPcm(pcm.data(), static_cast<std::uint32_t>(pcm.size()), 11025, 1, 8), 0);
  EXPECT_EQ(QueuedBlocks, 4);
}

TEST_F(WaveTest, SlotsAreUsedInTurn) {
  log_.hold = true;
  std::vector<std::uint8_t> pcm(300, 128);
  for (int i = 0; i < 3; ++i) PlayPcm(pcm.data(), 300, 11025, 1, 8);
  StopWave();
  for (int i = 0; i < 3; ++i) PlayPcm(pcm.data(), 300, 11025, 1, 8);
  // Tags are slot numbers 1 to 4, used in rotation; StopWave does not restart the rotation, so
  // after 1, 2, 3 the next plays use 4 and then wrap to 1 and 2.
  EXPECT_EQ(log_.tags, (std::vector<std::int64_t>{1, 2, 3, 4, 1, 2}));
}

TEST_F(WaveTest, KeyAlreadyWaitingPlaysNothing) {
  // With a key already posted, PlayWaveFile returns 0 without writing a block, and the key stays
  // unread.
  PostToConsole(platform::MsgChar, 'k');
  EXPECT_EQ(PlayWaveFile(WriteFile("k.wav", MakeWave(Tone8(5000), 11025, 8, 1))), 0);
  EXPECT_TRUE(log_.blocks.empty());
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'k');
  // With the rule off, the key does not stop the sound and is still left for the reader.
  WaveKeyStops = false;
  PostToConsole(platform::MsgChar, 'j');
  EXPECT_EQ(PlayWaveFile(WriteFile("k.wav", MakeWave(Tone8(5000), 11025, 8, 1))), 0);
  EXPECT_EQ(log_.blocks.size(), 1u);
  EXPECT_EQ(GetKey(), 'j');
}

TEST_F(WaveTest, UnprepareErrorsAreReported) {
  // Nonzero Unprepare results are reported on standard output, the known codes as text; code 11
  // prints nothing but still waits for a line, and 0 is no error.
  const struct {
    std::uint32_t result;
    const char* text;
  } cases[] = {
      {5, "Specified device handle is invalid."},
      {6, "No device driver is present."},
      {7, "Unable to allocate or lock memory."},
      {33, "The data block pointed to by the pwh parameter is still in queue"},
      {11, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    std::istringstream in("first\nsecond\n");
    // cout and cin are redirected to string streams so the report can be read and the wait for
    // Enter fed from input; both are restored before any EXPECT prints.
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldIn = std::cin.rdbuf(in.rdbuf());
    log_.unprepareResult = c.result;
    std::vector<std::uint8_t> pcm(500, 128);
    PlayPcm(pcm.data(), 500, 11025, 1, 8);
    EXPECT_FALSE(WavePlaying());
    std::cout.rdbuf(oldOut);
    std::cin.rdbuf(oldIn);
    EXPECT_EQ(out.str(), c.text) << c.result;
    std::string rest;
    std::getline(in, rest);
    // Every error waits for one line (Enter); no error reads nothing.
    EXPECT_EQ(rest, c.result ? "second" : "first") << c.result;
    EXPECT_EQ(QueuedBlocks, 0) << c.result;  // the slot is freed anyway
  }
}

TEST_F(WaveTest, ImagesPlayTheirDataChunk) {
  auto image = Chunked("RIFF", "fmt ", "fact", 4, "data", 600, 600);
  // PlayWaveImage reads the image straight from memory; the fact chunk is skipped to reach the
  // 600-byte data.
  PlayWaveImage(image.data());
  EXPECT_EQ(BlockSizes(), (std::vector<std::size_t>{600}));
  auto broken = Chunked("RIFF", "LIST", nullptr, 0, "data", 600, 600);
  PlayWaveImage(broken.data());
  // An image without fmt at offset 12 plays nothing, so the count stays at 1.
  EXPECT_EQ(log_.blocks.size(), 1u);
}

// ---- Dropping pitch periods

TEST(CutPeriods, PeriodicSoundShrinksByAboutHalf) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> block;
    std::uint16_t bits;
    std::uint32_t rate;
    std::uint32_t samples;
  } cases[] = {
      {"8-bit 11025, period 100", Tone8(11025, 100), 8, 11025, 11025},
      {"8-bit 11025, period 125", Tone8(20000, 125), 8, 11025, 20000},
      {"8-bit 22050, period 400", Tone8(22050, 400), 8, 22050, 22050},
      {"16-bit 16537, period 450", Tone16(30000, 450), 16, 16537, 30000},
      {"full slot", Tone8(65534, 110), 8, 11025, 65534},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b = c.block;
    // CutPeriods works in place and returns the new length in samples, so the ratio compares
    // against the sample count, not the byte count.
    std::uint32_t n = CutPeriods(b.data(), static_cast<std::uint32_t>(b.size()), c.bits, c.rate);
    double ratio = static_cast<double>(n) / c.samples;
    // A periodic tone should lose about half: between 35 and 65 percent of its samples remain.
    EXPECT_GT(ratio, 0.35) << c.name;
    EXPECT_LT(ratio, 0.65) << c.name;
  }
}

TEST(CutPeriods, ShortBlocksKeepTheirLength) {
  auto b8 = Tone8(999);
  // 999 samples of 8-bit sound come back unchanged.
  EXPECT_EQ(CutPeriods(b8.data(), 999, 8, 11025), 999u);
  EXPECT_EQ(b8, Tone8(999));
  auto b16 = Tone16(999, 100);
  // A 16-bit block of 999 samples keeps its sample count but is still rewritten as 8-bit in its
  // first 999 bytes.
  EXPECT_EQ(CutPeriods(b16.data(), static_cast<std::uint32_t>(b16.size()), 16, 11025), 999u);
  // Reduced to 8 bits: the high byte with its sign bit turned.
  auto original = Tone16(999, 100);
  for (int i = 0; i < 999; ++i) EXPECT_EQ(b16[i], original[2 * i + 1] ^ 0x80);
}

TEST(CutPeriods, WindowsStayInsideTheBlock) {
  // At the larger rate set the first window ends at sample 1320: past a block of 1000 to 1319.
  for (std::uint32_t n : {1000u, 1100u, 1319u, 1500u, 2100u}) {
    auto b = Tone8(n, 300);
    std::vector<std::uint8_t> exact(b);  // exactly n bytes: a read past them is an overrun
    // At 44100 Hz with period 300, each length must keep at least one sample and never grow.
    std::uint32_t out = CutPeriods(exact.data(), n, 8, 44100);
    EXPECT_LE(out, n);
    EXPECT_GT(out, 0u);
  }
}

}  // namespace
}  // namespace falare::testing
