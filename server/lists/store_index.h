#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "server/storage/storage.h"

namespace qinghe::server {

// The listed stores in memory, as the store lists show and order them: a spatial tree over
// every store (with the types, counties and scores found under each node, so a filtered
// search skips what cannot match), per county and per town the stores in name order, and the
// number of stores per area and set of types. A page costs about what its rows cost, whatever
// the number of stores, and `total` is summed from the counts.
//
// Not thread-safe for writes: put() and remove() need exclusive access; find() may run on
// several threads at once.
class StoreIndex {
 public:
  StoreIndex();
  ~StoreIndex();
  StoreIndex(const StoreIndex&) = delete;
  StoreIndex& operator=(const StoreIndex&) = delete;

  // Adds or replaces the store `row.rowId` (a positive id); a store that is not listed is
  // removed. Reads the summary fields of `row.store`, the rating sums and the closed count.
  void put(const StoreRow& row);
  void remove(std::int64_t id);
  void clear();
  // Makes room for ids up to `maxId` at once (before loading many stores).
  void reserve(std::int64_t maxId);
  // Gives back what growing left unused (after loading many stores).
  void shrink();

  // Appends to `ids` the store ids that have a name piece in [first, last] (ids may repeat);
  // false, with `ids` empty, when the pieces cannot be read: then every name is checked.
  using PieceReader =
      std::function<bool(std::uint64_t first, std::uint64_t last, std::vector<std::int64_t>& ids)>;

  // The name pieces find() reads for `query` with its PieceReader, if it reads any: the reader
  // may look them up beforehand, outside any lock the index is read under.
  struct PieceRange {
    std::uint64_t first = 0, last = 0;
    bool operator==(const PieceRange&) const = default;
  };
  std::optional<PieceRange> pieceRange(const StoreQuery& query) const;

  // The page of `query` as StoreRows with the summary fields (not opening hours, rest days,
  // url, directions, cards or the review note), `total` and `more`. A name search looks up
  // name pieces with `pieces`.
  Page<StoreRow> find(const StoreQuery& query, const PieceReader& pieces) const;
  // The listed stores held.
  std::size_t size() const { return listed_; }

  // Throws std::logic_error naming the first part that disagrees with the records: the counts
  // per area and type, the tree's counts, summaries and node bounds, the lists by name, and the
  // counts of name pieces and units. Costs a pass over every store.
  void checkInvariants() const;

 private:
  struct Record;
  struct Tree;
  struct NameList;
  struct Counts;
  struct Filter;
  struct Candidate;
  struct SearchPlan;
  class Arena;

  std::uint32_t intern(std::vector<std::string>& names,
                       std::unordered_map<std::string, std::uint32_t>& ids,
                       const std::string& name);
  std::uint32_t typeSetOf(const std::vector<std::uint32_t>& typeIds);
  void unlink(std::uint32_t slot);
  void link(std::uint32_t slot);
  void countPieces(std::uint32_t slot, int delta);
  std::string_view key(std::uint32_t slot) const;
  std::string_view name(std::uint32_t slot) const;
  std::string_view foldedName(std::uint32_t slot) const;
  bool nameBefore(std::uint32_t a, std::uint32_t b) const;
  NameList& nameList(std::uint32_t county, std::optional<std::uint32_t> town);
  StoreRow rowOf(std::uint32_t slot, std::int64_t distance) const;

  std::optional<Filter> filterOf(const StoreQuery& query) const;
  bool hasWantedType(const Filter& f, std::uint32_t typeSet) const;
  bool accepts(const Filter& f, std::uint32_t slot) const;
  std::int64_t countOf(const Filter& f) const;
  void nearest(const Filter& f, int score, const std::optional<StoreKeyset>& after,
               std::size_t need, std::vector<Candidate>& out) const;
  void byName(const Filter& f, const std::optional<StoreKeyset>& after, std::size_t need,
              std::vector<Candidate>& out) const;
  void everyMatch(const Filter& f, std::vector<Candidate>& out) const;
  static std::string totalsKey(const Filter& f, const StoreQuery& query);
  SearchPlan planSearch(const Filter& f, const StoreQuery& query,
                        const std::string& cacheKey) const;
  void search(const Filter& f, const StoreQuery& query, const PieceReader& pieces,
              Page<StoreRow>& page, std::vector<Candidate>& out) const;

  std::vector<Record> records_;  // by store id
  std::unique_ptr<Arena> arena_;
  std::size_t listed_ = 0;
  std::unordered_map<std::uint32_t, std::vector<std::string>> videos_;
  // Rating sum and count and closed count of the stores whose figures the record cannot hold.
  std::unordered_map<std::uint32_t, std::tuple<std::int64_t, std::int64_t, std::int64_t>> wide_;

  std::vector<std::string> counties_, towns_, types_, creators_;
  std::unordered_map<std::string, std::uint32_t> countyIds_, townIds_, typeIds_, creatorIds_;
  struct TypeSet {
    std::vector<std::uint32_t> ids;  // sorted, distinct
    std::uint64_t mask = 0;
  };
  std::vector<TypeSet> typeSets_;
  std::map<std::vector<std::uint32_t>, std::uint32_t> typeSetIds_;

  std::unique_ptr<Tree> tree_;
  std::unordered_map<std::uint64_t, std::unique_ptr<NameList>> nameLists_;  // county, town
  std::unique_ptr<Counts> counts_;
  std::unordered_map<std::uint64_t, std::uint32_t> pieceCounts_;  // stores per name piece
  std::unordered_map<std::uint32_t, std::uint32_t> unitCounts_;   // stores per name unit

  // Totals of name searches that had to be counted, by query, for one state of the names.
  std::uint64_t namesVersion_ = 0;
  mutable std::mutex totalsMutex_;
  mutable std::map<std::string, std::pair<std::uint64_t, std::int64_t>> totals_;
};

}  // namespace qinghe::server
