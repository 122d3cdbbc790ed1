// The .brellix file: every value survives a write and a read, the text is
// the documented one, and every kind of invalid file is refused with one
// message naming its first problem, leaving the values as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/DefinitionFile.h"
#include "engine/JsonText.h"
#include "engine/uFunction.h"
#include "image/Streams.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

// Builds definitions from small generated bitmaps, writes them as text, reads them back and
// compares the values; then damages a good text in one place at a time and checks the message and
// that the caller's values stay untouched. The helpers here supply the picture text and three sets
// of values: lowest, highest and mixed. The mixed set is also the base of the damaged texts, so
// its values and the writer's line order are quoted in the expected messages. The last test covers
// the JSON parser beneath on its own.
std::string PictureTextOf(const std::vector<uint8_t>& bmp) {
  TMemoryStream stream(bmp);
  return StreamToBase64(stream);
}

std::string SmallPicture() {
  return PictureTextOf(test::BmpOf(2, 1, {0x123456, 0xabcdef}));
}

// Every value away from its default, at one end of its range or the other.
TDefinitionFile AtTheLimits(bool highest) {
  TDefinitionFile v;
  // The picture is the same at both ends, as it has no range to test here.
  v.PictureText = SmallPicture();
  v.PartScreen = highest ? 1 : 0;
  // All four sides get the same number, so the scope has no extent. The round trip below still
  // expects it to pass, which means the sides are checked one by one and not against each other.
  v.ScopeLeft = v.ScopeTop = v.ScopeRight = v.ScopeBottom = highest ? 9999 : 0;
  // Similarity and the repeat count are the two ranges that do not start at 0: their lowest values
  // are 60 and 1.
  v.PictureSimilar = highest ? 100 : 60;
  v.MouseButton = highest ? 2 : 0;
  v.MouseAction = highest ? 3 : 0;
  v.ReturnMode = highest ? 1 : 0;
  v.StopMode = highest ? 1 : 0;
  v.RepeatTimes = highest ? 32766 : 1;
  // Hot keys count from 0, so 11 is F12. Start and stop get the same key here, and that is
  // accepted.
  v.StartHotKey = highest ? 11 : 0;
  v.StopHotKey = highest ? 11 : 0;
  v.IntervalMode = highest ? 1 : 0;
  v.IntervalHours = highest ? 23 : 0;
  v.IntervalMinutes = highest ? 59 : 0;
  v.IntervalSeconds = highest ? 59 : 0;
  v.IntervalTenths = highest ? 9 : 0;
  v.RandomLowerTenths = highest ? 999 : 0;
  v.RandomUpperSeconds = highest ? 999 : 0;
  return v;
}

// Neighbouring values differ, such as 1, 2, 3 and 4 for the interval, so that two swapped fields
// show up in a comparison. The refusal cases search its written text for pieces such as
// "similarity": 85 or "startHotKey": "F5" (index 4), so a value changed here must be changed there
// too. ReturnMode keeps its default.
TDefinitionFile Mixed() {
  TDefinitionFile v;
  v.PictureText = PictureTextOf(test::BmpOf(3, 2, {1, 2, 3, 4, 5, 6}));
  v.PartScreen = 1;
  v.ScopeLeft = 100;
  v.ScopeTop = 80;
  v.ScopeRight = 900;
  v.ScopeBottom = 700;
  v.PictureSimilar = 85;
  v.MouseButton = 1;
  v.MouseAction = 2;
  v.StopMode = 1;
  v.RepeatTimes = 5;
  v.StartHotKey = 4;
  v.StopHotKey = 7;
  v.IntervalMode = 1;
  v.IntervalHours = 1;
  v.IntervalMinutes = 2;
  v.IntervalSeconds = 3;
  v.IntervalTenths = 4;
  v.RandomLowerTenths = 15;
  v.RandomUpperSeconds = 3;
  return v;
}

TEST(DefinitionFile, EveryValueSurvivesAWriteAndARead) {
  for (const TDefinitionFile& written :
       {TDefinitionFile(), AtTheLimits(false), AtTheLimits(true), Mixed()}) {
    const std::string text = WriteDefinitionText(written);
    std::string error;
    // The values must pass the check made before saving as well as the reader's, so a range that
    // differs between the two shows up at the limits.
    ASSERT_TRUE(CheckDefinition(written, error)) << error;
    TDefinitionFile read;
    read.RepeatTimes = 77;  // overwritten by the read
    ASSERT_TRUE(ReadDefinitionText(text, read, error)) << error << "\n" << text;
    EXPECT_EQ(read, written) << text;
    // Writing what was read gives the same text.
    EXPECT_EQ(WriteDefinitionText(read), text);
  }
}

TEST(DefinitionFile, TheTextIsOneKeyALineWithThePictureLast) {
  // Only the picture is set, so the expected text also pins the defaults: a changed default fails
  // here just as a changed key order does.
  TDefinitionFile values;
  values.PictureText = SmallPicture();
  const std::string expected =
      "{\n"
      "  \"format\": \"brellix-definition\",\n"
      "  \"version\": 1,\n"
      "  \"search\": \"full\",\n"
      "  \"scopeLeft\": 0,\n"
      "  \"scopeTop\": 0,\n"
      "  \"scopeRight\": 1024,\n"
      "  \"scopeBottom\": 768,\n"
      "  \"similarity\": 100,\n"
      "  \"button\": \"left\",\n"
      "  \"action\": \"single\",\n"
      "  \"returnMode\": 0,\n"
      "  \"stop\": \"command\",\n"
      "  \"repeat\": 1,\n"
      "  \"startHotKey\": \"F2\",\n"
      "  \"stopHotKey\": \"F3\",\n"
      "  \"interval\": \"fixed\",\n"
      "  \"hours\": 0,\n"
      "  \"minutes\": 0,\n"
      "  \"seconds\": 10,\n"
      "  \"tenths\": 0,\n"
      "  \"randomFromTenths\": 1,\n"
      "  \"randomToSeconds\": 5,\n"
      "  \"picture\": \"" +
      values.PictureText + "\"\n}\n";
  EXPECT_EQ(WriteDefinitionText(values), expected);
}

TEST(DefinitionFile, AFileWithoutReturnModeLeavesThePointerOnTheClickPoint) {
  TDefinitionFile values = Mixed();
  // Written as 1 so that a reader that wrongly kept this value could be told from one that falls
  // back to 0 for the missing key.
  values.ReturnMode = 1;
  std::string text = WriteDefinitionText(values);
  const std::string line = "  \"returnMode\": 1,\n";
  // Stops the test if the line is absent, since erasing at npos would throw.
  ASSERT_NE(text.find(line), std::string::npos);
  text.erase(text.find(line), line.size());
  // Spacing, key order and a byte-order mark are the writer's own choice.
  text = "\xEF\xBB\xBF" + text;
  TDefinitionFile read;
  std::string error;
  ASSERT_TRUE(ReadDefinitionText(text, read, error)) << error;
  values.ReturnMode = 0;
  EXPECT_EQ(read, values);
}

// Replaces the first occurrence only. A piece that is not in the text fails the test at once, so a
// case cannot go on unnoticed with an undamaged file; the second check keeps replace from throwing
// at npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DefinitionFile, InvalidFilesAreRefusedWithTheirFirstProblemAndChangeNothing) {
  const std::string good = WriteDefinitionText(Mixed());
  const std::string picture = Mixed().PictureText;
  std::vector<uint8_t> tooWide = test::BmpOf(2, 1, {0, 0});
  // Overwrites the width in the BMP header and leaves the two pixels as they are. The expected
  // message is about the size, so the size must be judged from the header before the rows are
  // decoded.
  test::PutLE(tooWide, 18, 5000, 4);
  std::vector<uint8_t> notBmp = test::BmpOf(2, 1, {0, 0});
  // Offset 28 holds the bits per pixel in a BMP header; 32 makes the picture one of the wrong
  // format.
  notBmp[28] = 32;
  std::vector<uint8_t> cutRows = test::BmpOf(2, 2, {0, 0, 0, 0});
  // A row of two 24-bit pixels takes 6 bytes, padded to 8. Dropping 4 bytes leaves the second
  // stored row incomplete under an intact header, so the format test passes and decoding fails.
  cutRows.resize(cutRows.size() - 4);
  // These brackets are never closed either, but the depth limit of 32 must be reported before the
  // end of the text is reached.
  std::string deep(100, '[');
  // The message is a fragment that must occur in the error, not the whole of it.
  struct Case {
    std::string text;
    std::string message;
  };
  // Where one change causes two problems, the row fixes which is named: renaming "format" gives a
  // missing format, not an unknown key, and "not*base64" is refused for its length of 10, not for
  // its star. Bytes that are not UTF-8 are reported by line even inside a string.
  const std::vector<Case> cases = {
      {"", "not a Brellix definition: line 1, column 1: the file holds no JSON value"},
      {"clicks every morning", "not a Brellix definition: line 1, column 1: not a JSON value"},
      {"\x89PNG\r\n", "not a Brellix definition: line 1: not UTF-8 text"},
      {good.substr(0, good.size() / 2), "(the file is cut short)"},
      {good.substr(0, 200), "the file is cut short"},
      {Replaced(good, "\"right\"", "\"r\xC3\x28\""), "line 10: not UTF-8 text"},
      {Replaced(good, "\"right\"", "\"r\xC0\xAF\""), "line 10: not UTF-8 text"},
      {"[1, 2]", "not a Brellix definition: the file holds a list, not an object"},
      {deep, "nested deeper than 32 levels"},
      {good + "x", "more text after the end of the JSON value"},
      {Replaced(good, "\"brellix-definition\"", "\"moxtrel\""),
       "not a Brellix definition: \"format\" is \"moxtrel\", not \"brellix-definition\""},
      {Replaced(good, "\"format\"", "\"formats\""), "\"format\" is missing"},
      {Replaced(good, "\"version\": 1", "\"version\": 2"),
       "the file is of format version 2; this Brellix reads version 1 and older"},
      {Replaced(good, "\"version\": 1", "\"version\": 0"), "\"version\" is 0"},
      {Replaced(good, "\"version\": 1", "\"version\": \"1\""), "\"version\" is \"1\""},
      {Replaced(good, "\"tenths\"", "\"tenth\""), "unknown key \"tenth\" (line 21)"},
      {Replaced(good, "\"tenths\": 4", "\"tenths\": 4, \"tenths\": 5"),
       "the key \"tenths\" appears twice"},
      {Replaced(good, "  \"similarity\": 85,\n", ""), "the key \"similarity\" is missing"},
      {Replaced(good, "\"similarity\": 85", "\"similarity\": \"85\""),
       "\"similarity\" (line 9) is \"85\"; it must be a whole number from 60 to 100"},
      {Replaced(good, "\"similarity\": 85", "\"similarity\": 85.5"),
       "\"similarity\" (line 9) is 85.5; it must be a whole number from 60 to 100"},
      {Replaced(good, "\"similarity\": 85", "\"similarity\": 59"), "is 59; it must be"},
      {Replaced(good, "\"similarity\": 85", "\"similarity\": 101"), "is 101; it must be"},
      {Replaced(good, "\"repeat\": 5", "\"repeat\": 0"),
       "\"repeat\" (line 14) is 0; it must be a whole number from 1 to 32766"},
      {Replaced(good, "\"repeat\": 5", "\"repeat\": 99999999999999999999"), "\"repeat\""},
      {Replaced(good, "\"hours\": 1", "\"hours\": 24"), "from 0 to 23"},
      {Replaced(good, "\"scopeLeft\": 100", "\"scopeLeft\": -1"), "from 0 to 9999"},
      {Replaced(good, "\"returnMode\": 0", "\"returnMode\": 2"), "from 0 to 1"},
      {Replaced(good, "\"button\": \"right\"", "\"button\": \"top\""),
       "\"button\" (line 10) is \"top\"; it must be one of \"left\", \"right\" or \"middle\""},
      {Replaced(good, "\"button\": \"right\"", "\"button\": 1"),
       "\"button\" (line 10) is 1; it must be one of"},
      {Replaced(good, "\"startHotKey\": \"F5\"", "\"startHotKey\": \"F13\""), "\"F12\""},
      {Replaced(good, "\"search\": \"part\"", "\"search\": true"),
       "\"search\" (line 4) is true; it must be one of \"full\" or \"part\""},
      {Replaced(good, picture, "not*base64"),
       "the picture does not decode: not a picture text: its length is not a multiple of four"},
      {Replaced(good, picture, "QUJD"), "it is not a 24-bit uncompressed BMP"},
      {Replaced(good, picture, PictureTextOf(notBmp)), "it is not a 24-bit uncompressed BMP"},
      {Replaced(good, picture, PictureTextOf(tooWide)),
       "the picture is 5000 x 1 pixels; a definition holds pictures of at most 4096 x 4096 "
       "pixels"},
      {Replaced(good, picture, PictureTextOf(cutRows)), "the picture does not decode"},
      {Replaced(good, "\"" + picture + "\"", "null"), "\"picture\" (line 24) is null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Starts from values unlike those in the damaged text, so a field assigned before the refusal
    // shows up: a similarity of 85 would replace the 100 set here.
    TDefinitionFile values = AtTheLimits(true);
    std::string error;
    EXPECT_FALSE(ReadDefinitionText(c.text, values, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The error must stay on one line, even when the text it complains about has many.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(values, AtTheLimits(true));
  }
}

TEST(DefinitionFile, SavingChecksWhatReadingChecks) {
  TDefinitionFile values = Mixed();
  std::string error;
  values.PictureSimilar = 30;
  EXPECT_FALSE(CheckDefinition(values, error));
  EXPECT_EQ(error, "\"similarity\" is 30; it must be a whole number from 60 to 100");
  // Restores the similarity; otherwise that problem would be reported first and the picture never
  // reached.
  values = Mixed();
  // One pixel over the limit of 4096, with all its pixels present, so nothing but the size can be
  // the reason for the refusal.
  std::vector<uint8_t> big = test::BmpOf(4097, 1, std::vector<uint32_t>(4097, 0));
  values.PictureText = PictureTextOf(big);
  EXPECT_FALSE(CheckDefinition(values, error));
  EXPECT_NE(error.find("4097 x 1 pixels"), std::string::npos) << error;
}

TEST(DefinitionFile, AFileIsReadFromDiskAndAMissingOneSaysWhy) {
  const std::string path = testing::TempDir() + "definitionfile_test.brellix";
  const std::string text = WriteDefinitionText(Mixed());
  // Binary mode keeps the line ends as written on platforms that would translate them.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  TDefinitionFile read;
  std::string error;
  ASSERT_TRUE(ReadDefinitionFile(path, read, error)) << error;
  EXPECT_EQ(read, Mixed());
  // The same path serves as the missing file, so the removal must come before the second read.
  std::remove(path.c_str());
  EXPECT_FALSE(ReadDefinitionFile(path, read, error));
  EXPECT_FALSE(error.empty());
}

TEST(JsonText, ReadsExactlyTheGrammarOfJson) {
  // Whole tells whether the number is held exactly in Integer; where it is false the expected
  // Integer is 0.
  struct Good {
    const char* text;
    TJsonValue::Kind kind;
    bool whole;
    int64_t integer;
    const char* string;
  };
  // Whole depends on spelling as well as value: 1e2 is a number but not a whole one.
  // 9223372036854775807 just fits 64 bits, and one more is still a number with Whole false. The
  // escapes D83D and DE00 form a surrogate pair, which joins to U+1F600 and is stored as the four
  // bytes F0 9F 98 80.
  const Good goods[] = {
      {"0", TJsonValue::Kind::Number, true, 0, ""},
      {" -0 ", TJsonValue::Kind::Number, true, 0, ""},
      {"9223372036854775807", TJsonValue::Kind::Number, true, INT64_MAX, ""},
      {"-9223372036854775808", TJsonValue::Kind::Number, true, INT64_MIN, ""},
      {"9223372036854775808", TJsonValue::Kind::Number, false, 0, ""},
      {"1e2", TJsonValue::Kind::Number, false, 0, ""},
      {"2.50", TJsonValue::Kind::Number, false, 0, ""},
      {"\"a\\\"\\/\\b\\f\\n\\r\\t\"", TJsonValue::Kind::String, false, 0, "a\"/\b\f\n\r\t"},
      {"\"\\u00e9\\uD83D\\uDE00\\u0000\"", TJsonValue::Kind::String, false, 0,
       "\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"\xE2\x82\xAC\"", TJsonValue::Kind::String, false, 0, "\xE2\x82\xAC"},
      {"[true, false, null, [], {}]", TJsonValue::Kind::Array, false, 0, ""},
  };
  for (const Good& good : goods) {
    SCOPED_TRACE(good.text);
    TJsonValue value;
    std::string error;
    ASSERT_TRUE(ParseJson(good.text, value, error)) << error;
    EXPECT_EQ(value.Type, good.kind);
    EXPECT_EQ(value.Whole, good.whole);
    EXPECT_EQ(value.Integer, good.integer);
    if (good.kind == TJsonValue::Kind::String) {
      // The escaped NUL of one case is kept as a byte of its own.
      const std::string expected =
          std::string(good.string) + (std::string(good.text).find("u0000") != std::string::npos
                                          ? std::string(1, '\0')
                                          : std::string());
      EXPECT_EQ(value.Text, expected);
      // Quoted again, it reads back the same.
      TJsonValue again;
      // Quoting must escape what a JSON string cannot hold raw, such as the quote, the line break
      // and the NUL, or this second parse fails.
      ASSERT_TRUE(ParseJson(JsonQuote(value.Text), again, error)) << error;
      EXPECT_EQ(again.Text, value.Text);
    }
  }
  // Besides broken grammar, the list holds a raw tab in a string, surrogate escapes without their
  // partner and three byte sequences UTF-8 forbids: C0 80 is an overlong NUL, ED A0 80 encodes a
  // surrogate, and F4 90 80 80 would be 0x110000, one past the last code point.
  const char* const bads[] = {
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      "NaN",
      "[1,]",
      "{\"a\":1,}",
      "{'a':1}",
      "[1 2]",
      "\"tab\there\"",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\uDE00\"",
      "\"\\uD83D x\"",
      "// c\n1",
      "tru",
      "[",
      "\"",
      "1 2",
      "{\"a\" 1}",
      "{1: 2}",
      "\xC0\x80",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
  };
  for (const char* bad : bads) {
    TJsonValue value;
    std::string error;
    EXPECT_FALSE(ParseJson(bad, value, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace brellix
