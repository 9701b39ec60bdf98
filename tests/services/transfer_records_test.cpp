/*
 * Checks, on literal answer texts, how a transfer code and the outcome of a move are read, and how
 * an expiry time is shortened for display.
 */
#include "services/transfer_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qinghe::services {
namespace {

TEST(TransferRecords, AnswersAreReadTolerantly) {
  // Only a non-empty code in an object is required: without an error flag it still passes, missing
  // fields become "" or 0, and -3 minutes become 0. An error of true wins over a code that is
  // present.
  struct Code {
    const char* body;
    std::optional<TransferCode> read;
  } codes[] = {
      {R"({"error":false,"code":"ABCD2345","expires":"2027-01-02 18:40:00","valid_minutes":10})",
       TransferCode{"ABCD2345", "2027-01-02 18:40:00", 10}},
      {R"({"code":"ABCD2345"})", TransferCode{"ABCD2345", "", 0}},
      {R"({"code":"ABCD2345","valid_minutes":-3})", TransferCode{"ABCD2345", "", 0}},
      {R"({"error":false,"code":""})", std::nullopt},
      {R"({"error":true,"msg":"操作太頻繁，請稍後再試","code":"ABCD2345"})", std::nullopt},
      {R"(["ABCD2345"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : codes)
    EXPECT_EQ(parseTransferCodeAnswer(c.body), c.read) << c.body;
  // Counts are optional here, so {"error":false} alone is a success with 0 and 0; the text "3"
  // reads as 3.
  struct Moved {
    const char* body;
    std::optional<TransferMoved> read;
  } moved[] = {
      {R"({"error":false,"msg":"已移入 2 家店","favourites":2,"proposals":1})",
       TransferMoved{2, 1}},
      {R"({"error":false})", TransferMoved{0, 0}},
      {R"({"favourites":"3"})", TransferMoved{3, 0}},
      {R"({"error":true,"msg":"移轉代碼不正確，請確認後再輸入"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : moved)
    EXPECT_EQ(parseTransferMovedAnswer(c.body), c.read) << c.body;
}

// Seconds are dropped, not rounded: 08:05:59 gives 08:05. A missing, one-digit or non-numeric time
// gives an empty text.
TEST(TransferRecords, TheExpiryClockIsTheHourAndMinute) {
  struct Case {
    const char* expires;
    const char* clock;
  } cases[] = {
      {"2027-01-02 18:40:00", "18:40"},
      {"2027-01-02 08:05:59", "08:05"},
      {"2027-01-02", ""},
      {"2027-01-02 8:5", ""},
      {"", ""},
      {"2027-01-02 ab:cd:ef", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ((TransferCode{"X", c.expires, 10}.expiryClock()), c.clock) << c.expires;
}

}  // namespace
}  // namespace qinghe::services
