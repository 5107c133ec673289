// The MIME parser against GMime 3 on one corpus, both sides in turns in one
// run. Phases:
//   parse   headers, part tree, Subject and From decoded
//   decode  every leaf's transfer decoding, text/plain converted to UTF-8
// Each round times both sides once (the side that goes first alternates);
// a phase's line gives the median time of each side and the median of the
// rounds' ratios (ours over GMime).
//
//   mime_vs_gmime DIRECTORY [ROUNDS]
//
// Every file of DIRECTORY is one message. Both sides read from memory:
// ours over the bytes in place, GMime through its memory stream with the
// parser's persistent stream (bodies kept as positions, as ours are).
// Forwarded messages are skipped in the decode phase on both sides: GMime
// parses them as messages of their own, ours keeps them as leaves.
#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modules/mail/mime/mime_message.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps a result from being optimised away.
size_t g_sink = 0;

// ---- Ours ----

std::vector<std::unique_ptr<CMIMEMessage>> ParseOurs(const std::vector<CMailSource>& sources) {
  std::vector<std::unique_ptr<CMIMEMessage>> messages;
  messages.reserve(sources.size());
  for (const CMailSource& source : sources) {
    auto message = std::make_unique<CMIMEMessage>();
    message->Load(source, false);
    std::string subject;
    std::string from;
    message->GetHeader("Subject", subject);
    message->GetHeader("From", from);
    g_sink += subject.size() + from.size() + message->GetChildren().size();
    messages.push_back(std::move(message));
  }
  return messages;
}

void DecodeOurs(const CMIMEPart& part, std::string& scratch) {
  if (!part.GetChildren().empty()) {
    for (const auto& child : part.GetChildren()) DecodeOurs(*child, scratch);
    return;
  }
  if (part.IsMultipart() || part.IsType("message", "rfc822")) return;
  part.GetDecodedBody(scratch);
  g_sink += scratch.size();
}

// ---- GMime ----

struct GMimeMessages {
  std::vector<GMimeMessage*> messages;
  ~GMimeMessages() {
    for (GMimeMessage* m : messages) {
      if (m != nullptr) g_object_unref(m);
    }
  }
};

GMimeMessage* ParseOne(GByteArray* bytes) {
  GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(bytes);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_mime_parser_set_persist_stream(parser, TRUE);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (message == nullptr) return nullptr;
  const char* subject = g_mime_message_get_subject(message);
  InternetAddressList* from = g_mime_message_get_from(message);
  char* from_text = from == nullptr ? nullptr : internet_address_list_to_string(from, nullptr, FALSE);
  g_sink += (subject == nullptr ? 0 : strlen(subject)) + (from_text == nullptr ? 0 : strlen(from_text));
  g_free(from_text);
  return message;
}

void DecodeTheirs(GMimeObject* object, GMimeStream* out) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) DecodeTheirs(g_mime_multipart_get_part(multipart, i), out);
    return;
  }
  if (!GMIME_IS_PART(object)) return;  // a forwarded message
  GMimePart* part = GMIME_PART(object);
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return;
  g_byte_array_set_size(GMIME_STREAM_MEM(out)->buffer, 0);
  g_mime_stream_reset(out);
  GMimeContentType* type = g_mime_object_get_content_type(object);
  const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
  if (g_mime_content_type_is_type(type, "text", "plain") && charset != nullptr) {
    GMimeStream* filtered = g_mime_stream_filter_new(out);
    GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-8");
    if (convert != nullptr) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
      g_object_unref(convert);
    }
    g_mime_data_wrapper_write_to_stream(content, filtered);
    g_mime_stream_flush(filtered);
    g_object_unref(filtered);
  } else {
    g_mime_data_wrapper_write_to_stream(content, out);
  }
  g_sink += GMIME_STREAM_MEM(out)->buffer->len;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mime_vs_gmime DIRECTORY [ROUNDS]\n");
    return 2;
  }
  int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<CMailSource> sources;
  std::vector<GByteArray*> arrays;
  size_t total = 0;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    total += bytes.size();
    GByteArray* array = g_byte_array_sized_new(static_cast<guint>(bytes.size()));
    g_byte_array_append(array, reinterpret_cast<const guint8*>(bytes.data()), static_cast<guint>(bytes.size()));
    arrays.push_back(array);
    sources.emplace_back(std::move(bytes));
  }
  g_mime_init();

  std::vector<double> parse_ours, parse_theirs, parse_ratio;
  std::vector<double> decode_ours, decode_theirs, decode_ratio;
  GMimeStream* out = g_mime_stream_mem_new();
  std::string scratch;
  for (int round = 0; round < rounds; ++round) {
    double ours_parse = 0, theirs_parse = 0, ours_decode = 0, theirs_decode = 0;
    for (int turn = 0; turn < 2; ++turn) {
      bool ours_now = (turn == 0) == (round % 2 == 0);
      if (ours_now) {
        auto start = Clock::now();
        auto messages = ParseOurs(sources);
        ours_parse = Seconds(start);
        start = Clock::now();
        for (const auto& message : messages) DecodeOurs(*message, scratch);
        ours_decode = Seconds(start);
      } else {
        GMimeMessages parsed;
        parsed.messages.reserve(arrays.size());
        auto start = Clock::now();
        for (GByteArray* array : arrays) parsed.messages.push_back(ParseOne(array));
        theirs_parse = Seconds(start);
        start = Clock::now();
        for (GMimeMessage* message : parsed.messages) {
          if (message != nullptr) DecodeTheirs(g_mime_message_get_mime_part(message), out);
        }
        theirs_decode = Seconds(start);
      }
    }
    parse_ours.push_back(ours_parse);
    parse_theirs.push_back(theirs_parse);
    parse_ratio.push_back(ours_parse / theirs_parse);
    decode_ours.push_back(ours_decode);
    decode_theirs.push_back(theirs_decode);
    decode_ratio.push_back(ours_decode / theirs_decode);
  }
  g_object_unref(out);
  std::printf("%zu messages, %.1f MB, %d rounds (medians)\n", files.size(), total / 1e6, rounds);
  std::printf("parse   ours %8.2f ms   GMime %8.2f ms   ratio %.2f\n", Median(parse_ours) * 1e3,
              Median(parse_theirs) * 1e3, Median(parse_ratio));
  std::printf("decode  ours %8.2f ms   GMime %8.2f ms   ratio %.2f\n", Median(decode_ours) * 1e3,
              Median(decode_theirs) * 1e3, Median(decode_ratio));
  std::fprintf(stderr, "(%zu)\n", g_sink);
  for (GByteArray* array : arrays) g_byte_array_unref(array);
  return 0;
}
