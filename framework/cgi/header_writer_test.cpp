/*
 * Captures what the header writers send to standard output and compares it byte for byte, so a
 * refused header must leave no trace in the result.
 */
#include "framework/cgi/header_writer.h"

#include <gtest/gtest.h>

#include "platform/files/output_capture.h"
#include "platform/files/standard_output.h"

namespace {

TEST(HeaderWriter, RefusesControlBytesAndWritesOrdinaryValuesUnchanged) {
  platform::OutputCapture capture(true);
  EXPECT_TRUE(WriteHeaderLine("Content-Type", "text/html; charset=UTF-8"));
  // The bytes E3 81 82 lie above 0x7F and still pass, as do colons inside the value; in a name a
  // colon is refused.
  EXPECT_TRUE(WriteHeaderLine("Location", "http://srv:8080/cgi/qrv4.exe?page=A&x=\xE3\x81\x82"));
  EXPECT_FALSE(WriteHeaderLine("Location", "http://x/\r\nSet-Cookie: a=b"));
  EXPECT_FALSE(WriteHeaderLine("Location", "a\tb"));
  EXPECT_FALSE(WriteHeaderLine("Bad Name", "v"));
  EXPECT_FALSE(WriteHeaderLine("Bad:Name", "v"));
  EXPECT_FALSE(WriteHeaderLine("", "v"));
  EXPECT_EQ(capture.Take(),
            "Content-Type: text/html; charset=UTF-8\n"
            "Location: http://srv:8080/cgi/qrv4.exe?page=A&x=\xE3\x81\x82\n");
}

TEST(HeaderWriter, DirectBlockFollowsWhatWasBuffered) {
  platform::OutputCapture capture;
  // Written with a bare "\n" yet expected with "\r\n", ahead of the direct block.
  platform::StandardOutput().Write("Set-Cookie: a=1\n");
  EXPECT_TRUE(WriteHeaderBlockDirect("Content-Type", "text/csv"));
  EXPECT_FALSE(WriteHeaderBlockDirect("Content-Type", "text/csv\n\n<html>"));
  EXPECT_EQ(capture.Take(), "Set-Cookie: a=1\r\nContent-Type: text/csv\r\n\r\n");
}

}  // namespace
