#include "app/ogg_opus.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <opus.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/speech/wav.h"
#include "tests/support/assets.h"
#include "tests/support/files.h"
#include "tests/support/system_texts.h"

namespace sprelo {
namespace {

std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xffff)) + u16(static_cast<std::uint16_t>(v >> 16)); }

// An Opus identification header; family 1 carries its mapping table.
std::string opus_head(std::uint8_t channels, std::uint16_t pre_skip, std::uint8_t family = 0) {
  std::string head = "OpusHead" + std::string(1, '\1') + std::string(1, static_cast<char>(channels)) + u16(pre_skip) +
                     u32(48000) + u16(0) + std::string(1, static_cast<char>(family));
  if (family != 0) {
    head += std::string{static_cast<char>(channels), 0};
    for (std::uint8_t c = 0; c < channels; ++c) head += static_cast<char>(c);
  }
  return head;
}

const std::string OPUS_TAGS = "OpusTags" + u32(6) + "sprelo" + u32(0);

// 20 ms of a 440 Hz tone, encoded by libopus: 960 samples per channel.
std::string opus_packet(int channels) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
  std::vector<float> tone(960 * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i / channels) / 48000.0));
  }
  unsigned char packet[4000];
  const int bytes = opus_encode_float(encoder, tone.data(), 960, packet, sizeof packet);
  opus_encoder_destroy(encoder);
  EXPECT_GT(bytes, 0);
  return {reinterpret_cast<const char*>(packet), static_cast<std::size_t>(std::max(bytes, 0))};
}

// Writes packets into Ogg pages with libogg, as an encoder does. Pages are
// kept apart so that a test can damage, drop or cut one.
class OggWriter {
 public:
  explicit OggWriter(int serial = 7) { ogg_stream_init(&stream_, serial); }
  ~OggWriter() { ogg_stream_clear(&stream_); }
  OggWriter(const OggWriter&) = delete;
  OggWriter& operator=(const OggWriter&) = delete;

  // Adds a packet; `own_page` ends the page right after it.
  OggWriter& packet(const std::string& bytes, bool own_page = true) {
    ogg_packet p{};
    p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    p.bytes = static_cast<long>(bytes.size());
    p.b_o_s = packet_number_ == 0;
    p.granulepos = 0;
    p.packetno = packet_number_++;
    ogg_stream_packetin(&stream_, &p);
    ogg_page page;
    while (own_page ? ogg_stream_flush(&stream_, &page) : ogg_stream_pageout(&stream_, &page)) keep(page);
    return *this;
  }
  OggWriter& packets(const std::string& bytes, int count) {
    for (int i = 0; i < count; ++i) packet(bytes, false);
    return end_page();
  }
  OggWriter& end_page() {
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page)) keep(page);
    return *this;
  }
  std::vector<std::string>& pages() { return pages_; }
  std::string file() {
    end_page();
    std::string all;
    for (const auto& page : pages_) all += page;
    return all;
  }

 private:
  void keep(const ogg_page& page) {
    pages_.emplace_back(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    pages_.back().append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  }

  ogg_stream_state stream_{};
  long packet_number_ = 0;
  std::vector<std::string> pages_;
};

// A mono note of `count` 20 ms packets, one packet per page.
OggWriter& mono_note(OggWriter& writer, std::uint16_t pre_skip, int count) {
  writer.packet(opus_head(1, pre_skip)).packet(OPUS_TAGS);
  const std::string audio = opus_packet(1);
  for (int i = 0; i < count; ++i) writer.packet(audio);
  return writer;
}

std::string mono_note_file(std::uint16_t pre_skip, int count) {
  OggWriter writer;
  return mono_note(writer, pre_skip, count).file();
}

std::string joined(const std::vector<std::string>& pages) {
  std::string all;
  for (const auto& page : pages) all += page;
  return all;
}

std::string with_page_damaged(std::size_t index) {
  OggWriter writer;
  auto& pages = mono_note(writer, 0, 4).pages();
  pages[index].back() = static_cast<char>(pages[index].back() ^ 0x55);
  return joined(pages);
}

std::string with_page_dropped(std::size_t index) {
  OggWriter writer;
  auto& pages = mono_note(writer, 0, 4).pages();
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
  return joined(pages);
}

// Another stream's pages between ours are passed over.
std::string with_a_foreign_page() {
  OggWriter other(99);
  other.packet(opus_head(2, 0)).packet(opus_packet(2));
  OggWriter writer;
  auto& pages = mono_note(writer, 0, 2).pages();
  pages.insert(pages.begin() + 2, other.pages().begin(), other.pages().end());
  return joined(pages);
}

// A first page holding only the start of a packet that never ends.
std::string unfinished_packet() {
  OggWriter writer;
  writer.packet(std::string(70000, 'x'), false);
  return writer.pages().front();
}

TEST(DecodeOggOpus, DecodesOrRefusesWrittenFiles) {
  const std::string pre_skip_312 = mono_note_file(312, 1);
  const std::string three_packets = mono_note_file(0, 3);
  const struct {
    const char* what;
    std::string file;
    std::size_t frames;  // per channel; 0 when refused
    std::uint16_t channels;
    std::string error;
  } cases[] = {
      {"pre-skip 312 of 960 samples", pre_skip_312, 648, 1, ""},
      {"stereo", [] { OggWriter w; return w.packet(opus_head(2, 0)).packet(OPUS_TAGS).packets(opus_packet(2), 2).file(); }(),
       1920, 2, ""},
      {"no comment header: nothing skipped",
       [] { OggWriter w; return w.packet(opus_head(1, 0)).packets(opus_packet(1), 3).file(); }(), 2880, 1, ""},
      {"cut inside the last page", three_packets.substr(0, three_packets.size() - 5), 1920, 1, ""},
      {"bytes after the last page", three_packets + "not a page at all, just bytes", 2880, 1, ""},
      {"a page of another stream", with_a_foreign_page(), 1920, 1, ""},
      {"empty file", "", 0, 0, "this file is empty"},
      {"a page with no whole packet", unfinished_packet(), 0, 0, "this file is empty"},
      {"text", "Hello, this is a text file and not audio at all.\n", 0, 0,
       "this is not a readable Ogg file (it does not begin with an Ogg page)"},
      {"first page cut", pre_skip_312.substr(0, 30), 0, 0,
       "this is not a readable Ogg file (the file ends inside its first page)"},
      {"first page damaged", with_page_damaged(0), 0, 0,
       "this is not a readable Ogg file (its first page fails its checksum)"},
      {"Vorbis", [] { OggWriter w; return w.packet("\x01vorbis" + std::string(23, '\0')).file(); }(), 0, 0,
       "this Ogg file is not Opus audio"},
      {"head of 18 bytes", [] { OggWriter w; return w.packet(opus_head(1, 0).substr(0, 18)).file(); }(), 0, 0,
       "this Ogg file is not Opus audio"},
      {"three channels", [] { OggWriter w; return w.packet(opus_head(3, 0)).file(); }(), 0, 0,
       "this Opus file has more than two channels"},
      {"mapping family 1", [] { OggWriter w; return w.packet(opus_head(2, 0, 1)).file(); }(), 0, 0,
       "this Opus file has more than two channels"},
      {"bad checksum mid-stream", with_page_damaged(3), 0, 0, "this Ogg file is damaged (a page fails its checksum)"},
      {"a page missing", with_page_dropped(3), 0, 0, "this Ogg file is damaged (page 4 follows page 2)"},
      {"a head and nothing else", [] { OggWriter w; return w.packet(opus_head(1, 312)).packet(OPUS_TAGS).file(); }(), 0, 0,
       "this voice note has no audio in it"},
  };
  testing::TempDir dir;
  const auto path = dir.path() / "note.ogg";
  for (const auto& c : cases) {
    testing::write_file_bytes(path, c.file);
    auto audio = decode_ogg_opus(path);
    if (!c.error.empty()) {
      EXPECT_EQ(audio, std::unexpected(c.error)) << c.what;
      continue;
    }
    ASSERT_TRUE(audio) << c.what << ": " << audio.error();
    EXPECT_EQ(audio->samples.size(), c.frames * c.channels) << c.what;
    EXPECT_EQ(audio->channels, c.channels) << c.what;
    EXPECT_EQ(audio->sample_rate, 48000u) << c.what;
    EXPECT_FALSE(audio->truncated) << c.what;
  }
  EXPECT_EQ(decode_ogg_opus(dir.path() / "missing.ogg"), std::unexpected("cannot read this file (" + testing::MISSING_FILE + ")"));
}

// Reaching the stop mark counts as cut even when the file ends right there.
TEST(DecodeOggOpus, KeepsFiveMinutesAfterThePreSkip) {
  const struct {
    int packets;
  } cases[] = {{15001}, {15051}};  // 300 s and 301 s after one packet of pre-skip
  testing::TempDir dir;
  const auto path = dir.path() / "long.opus";
  const std::string silence = [] {
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, nullptr);
    std::vector<float> quiet(960);
    unsigned char packet[4000];
    const int bytes = opus_encode_float(encoder, quiet.data(), 960, packet, sizeof packet);
    opus_encoder_destroy(encoder);
    return std::string(reinterpret_cast<const char*>(packet), static_cast<std::size_t>(bytes));
  }();
  for (const auto& c : cases) {
    OggWriter writer;
    testing::write_file_bytes(path, writer.packet(opus_head(1, 960)).packet(OPUS_TAGS).packets(silence, c.packets).file());
    auto audio = decode_ogg_opus(path);
    ASSERT_TRUE(audio) << c.packets << ": " << audio.error();
    EXPECT_EQ(audio->samples.size(), 14'400'000u) << c.packets;
    EXPECT_TRUE(audio->truncated) << c.packets;
  }
}

TEST(DecodeOggOpus, DecodesRealRecordingsToTheLengthOfTheirSource) {
  for (const char* name : {"jfk", "hello_espeak"}) {
    const std::string opus = std::string("audio/") + name + ".opus";
    const std::string wav = std::string("audio/") + name + ".wav";
    SPRELO_REQUIRE_ASSET(opus);
    SPRELO_REQUIRE_ASSET(wav);
    auto source = read_wav(testing::read_file_bytes(testing::asset_path(wav)));
    ASSERT_TRUE(source);
    auto audio = decode_ogg_opus(testing::asset_path(opus));
    ASSERT_TRUE(audio) << name << ": " << audio.error();
    EXPECT_EQ(audio->channels, 1) << name;
    EXPECT_EQ(audio->sample_rate, 48000u) << name;
    EXPECT_FALSE(audio->truncated) << name;
    const double seconds = static_cast<double>(audio->samples.size()) / 48000.0;
    EXPECT_NEAR(seconds, static_cast<double>(source->samples.size()) / source->sample_rate, 0.05) << name;
  }
}

}  // namespace
}  // namespace sprelo
