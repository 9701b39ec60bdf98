// CSV import and export of `qinghe-server admin` at 10 000 and 100 000 stores: reading and
// checking the file alone, the whole import into a fresh database, and the export to a file.
// `server_csv_bench --write-csv FILE N` writes the generated file of N stores and exits (what
// bench/csv_import.sh times the real binary with).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "server/cli/cli.h"
#include "server/csv/store_csv.h"

namespace {

namespace fs = std::filesystem;
using namespace qinghe::server;

// A cell as CSV writes it: quoted when it holds a comma, a quote or a line break.
void appendCell(std::string& out, std::string_view cell, bool last) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += cell;
  } else {
    out.push_back('"');
    for (char c : cell) {
      // Quotes inside a quoted cell are doubled, so a"b comes out as "a""b". Line breaks stay in
      // the cell as they are, which means one row can span several lines of the file.
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back(last ? '\n' : ',');
}

// std::to_chars writes the shortest text that reads back as the same double, with a point as
// decimal sign whatever the locale. It doesn't terminate the buffer, so the string is built from
// the two pointers.
std::string degrees(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Right only for 0 to 99: 7 gives "07", while 100 would give a character past '9'. The callers
// keep their values in range with a modulo.
std::string twoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// The CSV file of `count` stores with every column, the same bytes on every run: quoted cells
// (commas, quotes, line breaks), cells written with the leading ' of formula text, every state,
// proposers' records, types and videos, a few rows without a key.
std::string storeCsvText(int count) {
  static const char* kTypes[] = {"全素", "蛋奶素", "五辛素", "中式",
                                 "西式", "日式",   "小吃",   "火鍋"};
  struct Place {
    const char* county;
    const char* towns[3];
    double lat, lon;
  };
  static const Place kPlaces[] = {{"臺北市", {"中正區", "大安區", "信義區"}, 25.04, 121.51},
                                  {"新北市", {"板橋區", "新店區", "三重區"}, 25.01, 121.46},
                                  {"臺中市", {"西區", "北屯區", "南屯區"}, 24.14, 120.68},
                                  {"臺南市", {"東區", "中西區", "安平區"}, 22.99, 120.21},
                                  {"高雄市", {"左營區", "苓雅區", "鳳山區"}, 22.67, 120.30},
                                  {"花蓮縣", {"花蓮市", "吉安鄉", "壽豐鄉"}, 23.98, 121.60}};
  std::string out;
  const auto& columns = storeCsvColumns();
  for (std::size_t c = 0; c < columns.size(); ++c)
    appendCell(out, columns[c], c + 1 == columns.size());
  std::uint32_t x = 12345;  // a fixed linear congruential sequence for the positions
  const auto next = [&x] {
    // The unsigned 32-bit product wraps, which is the modulus of the sequence. The low eight bits
    // of such a sequence repeat after short periods, so the lambda returns only the upper 24.
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const Place& place = kPlaces[i % 6];
    // The two never meet: rejected rows leave 2 when divided by 5 (7, 32, 57) and proposed rows
    // leave 3 (3, 13, 23).
    const bool proposed = i % 10 == 3, rejected = i % 25 == 7;
    // The cells must be pushed in the order of storeCsvColumns(), since the header comes from
    // there and nothing here ties a cell to its column. A column added there needs a push at the
    // same place here.
    std::vector<std::string> cells;
    cells.push_back(i % 50 == 49 ? "" : "csv" + n);
    // The first matching case wins: row 5 gets the formula text, row 14 the name with a comma and
    // quotes, row 6 the plain name.
    cells.push_back(i % 97 == 5   ? "'=HYPERLINK(\"http://x\",\"店" + n + "\")"
                    : i % 13 == 1 ? "青禾小館, \"老店\"" + n
                                  : "青禾測試素食店" + n);
    // One of the first three types, one of the other five, and on every fourth row a third that
    // can repeat an earlier one: row 0 gives 全素|中式|全素.
    cells.push_back(std::string(kTypes[i % 3]) + "|" + kTypes[3 + i % 5] +
                    (i % 4 == 0 ? std::string("|") + kTypes[(i / 4) % 8] : ""));
    cells.push_back(i % 3 == 0 ? "'+886-7-555" + std::to_string(1000 + i % 9000)
                               : "07-555" + std::to_string(1000 + i % 9000));
    cells.push_back(std::string(i % 5 == 0 ? "," : "") + place.county + place.towns[i % 3] +
                    "自由路" + std::to_string(1 + i % 400) + "號");
    cells.push_back(place.county);
    cells.push_back(place.towns[i % 3]);
    // Spreads the stores from -0.3 to just under +0.3 degrees around the place. The cast to double
    // comes before the subtraction because the unsigned remainder would wrap below zero.
    cells.push_back(degrees(place.lat + (static_cast<double>(next() % 60000) - 30000) / 100000));
    cells.push_back(degrees(place.lon + (static_cast<double>(next() % 60000) - 30000) / 100000));
    cells.push_back(i % 2 ? "11:00-14:00, 17:00-20:30" : "10:00-21:00");
    cells.push_back(i % 7 ? "週一" : "");
    cells.push_back(i % 2 ? "https://example.com/store/" + n : "");
    cells.push_back(i % 11 == 0 ? "捷運站 2 號出口\n右轉 50 公尺" : "");
    cells.push_back(i % 2 ? "是" : "否");
    // Rejected is tested first, then proposed; of the remaining rows every ninth leaves the state
    // blank. Row 7 is rejected, 13 proposed, 9 blank and 1 listed.
    cells.push_back(rejected ? "rejected" : proposed ? "proposed" : i % 9 == 0 ? "" : "listed");
    cells.push_back(i % 4 == 1 ? "vid" + n + "aaaa|vid" + n + "bbbb" : "");
    // Days stop at 28 so that the date exists in every month. Row 61 gives 2023-02-06 13:01:01;
    // every seventeenth row has no time.
    cells.push_back(i % 17 == 0 ? ""
                                : "20" + twoDigits(18 + i % 7) + "-" + twoDigits(1 + i % 12) + "-" +
                                      twoDigits(1 + i % 28) + " " + twoDigits(i % 24) + ":" +
                                      twoDigits(i % 60) + ":" + twoDigits((i / 60) % 60));
    cells.push_back(proposed || rejected ? "device-" + std::to_string(i % 1000) : "");
    cells.push_back(proposed && i % 20 == 3 ? "是" : "否");
    // Names the row before as the duplicate: row 7 points to csv6. The first rejected row is 7, so
    // the number is never negative, and the row before a rejected one always has a key.
    cells.push_back(rejected ? "重複, \"同店\"\n見 csv" + std::to_string(i - 1) : "");
    for (std::size_t c = 0; c < cells.size(); ++c)
      appendCell(out, cells[c], c + 1 == cells.size());
  }
  return out;
}

std::map<int, fs::path> made;  // the folders of folderOf, removed when the benchmarks end

// A folder of its own for one size, emptied first; the generated file is in it as stores.csv.
fs::path folderOf(int count) {
  // The import and export benchmarks share the folder of a size, and the library may call a
  // benchmark function more than once, so the file is generated only on the first request.
  if (auto it = made.find(count); it != made.end()) return it->second;
  const auto dir = fs::temp_directory_path() / ("qinghe-csv-bench-" + std::to_string(count));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // command reads it. Binary mode keeps the line breaks the same on every platform.
  std::ofstream(dir / "stores.csv", std::ios::binary) << storeCsvText(count);
  made[count] = dir;
  return dir;
}

// Runs the command inside this process, with the database and data folder added after the caller's
// arguments. Normal output is collected and dropped; error text is shown only when the status
// isn't 0.
int runAdmin(const std::vector<std::string>& args, const fs::path& dir, const fs::path& db) {
  std::vector<std::string> all = {"admin"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"--database", "sqlite:" + db.string(), "--data", dir.string()});
  std::ostringstream out, err;
  const int status = qinghe::server::runCommandLine(all, out, err);
  if (status != 0) std::cerr << err.str();
  return status;
}

// SQLite keeps its write-ahead log and shared memory in files beside the database, which have to
// go with it. fs::remove doesn't fail on a missing file, so this also works before the first
// import.
void removeDatabase(const fs::path& db) {
  for (const char* suffix : {"", "-wal", "-shm"})
    fs::remove(db.string() + suffix);
}

void BM_StoreCsvRead(benchmark::State& state) {
  const std::string text = storeCsvText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto read = readStoreCsv(text, 1700000000);
    // The generated rows must all pass the reader's checks: a single error fails the benchmark
    // instead of timing a partly refused file.
    if (!read.errors.empty()) state.SkipWithError(read.errors.front().c_str());
    benchmark::DoNotOptimize(read.stores.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreCsvRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CsvImport(benchmark::State& state) {
  const auto dir = folderOf(static_cast<int>(state.range(0)));
  const auto db = dir / "import.db";
  for (auto _ : state) {
    // Every iteration has to import into a database that doesn't exist yet; deleting the previous
    // one is kept out of the measured time.
    state.PauseTiming();
    removeDatabase(db);
    state.ResumeTiming();
    if (runAdmin({"import", (dir / "stores.csv").string()}, dir, db) != 0)
      state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvImport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state) {
  const auto dir = folderOf(static_cast<int>(state.range(0)));
  const auto db = dir / "export.db";
  // The one import that fills the database runs before the loop, so only the exports are timed.
  removeDatabase(db);
  if (runAdmin({"import", (dir / "stores.csv").string()}, dir, db) != 0) {
    state.SkipWithError("import failed");
    return;
  }
  for (auto _ : state) {
    if (runAdmin({"export", "--output", (dir / "export.csv").string()}, dir, db) != 0)
      state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Handled before benchmark::Initialize, because the library doesn't know this option and the
  // check for unrecognized arguments would end the program with 2.
  if (argc == 4 && std::string_view(argv[1]) == "--write-csv") {
    std::ofstream file(argv[2], std::ios::binary);
    file << storeCsvText(std::stoi(argv[3]));
    // Closing first writes out what is still buffered, so a full disk shows in the check below.
    file.close();
    if (!file) {
      std::cerr << "cannot write " << argv[2] << "\n";
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only benchmarks that ran have added folders, so the earlier returns leave nothing to remove.
  for (const auto& [count, dir] : made)
    fs::remove_all(dir);
  return 0;
}
