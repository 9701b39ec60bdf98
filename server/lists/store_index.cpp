/*
 * Keeps the listed stores in memory and answers paged queries over them by distance, by rating
 * then distance, or by name. A store's id is its slot in records_; the record points to its texts
 * in the arena, and link enters the slot in the quadtree, the lists by name and the counts, while
 * unlink takes it out again. Both work from the record and its text, so put and remove change
 * those only after unlink and before link. find turns the query into a Filter of ids, gathers
 * candidate slots from the tree, a name list, a scan or a reader of name pieces, and rowOf builds
 * the rows. checkInvariants recomputes the derived structures from the records and compares them.
 */
#include "server/lists/store_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "server/geo/geo.h"
#include "server/text/name_pieces.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180;
// In metres. The tree compares its own bounds with results of distanceMetres, so pruning is right
// only while both measure on the same sphere to within kMargin.
constexpr double kEarthRadius = 6371008.8;
// distanceMetres rounds to whole metres; bounds keep this much room on top of that.
constexpr double kMargin = 2;
// Marks a record without texts. No real offset reaches it, because the arena stops short of 4096
// chunks of 2^20 bytes.
constexpr std::uint32_t kNoText = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMaxId = std::int64_t{1} << 29;  // ids fit 29 bits, next to a score
constexpr int kScores = 6;                              // rounded scores 0 to 5
// A leaf splits when it holds more than this, so at the 33rd store.
constexpr std::size_t kLeafSize = 32;
// Stores at one and the same position never separate, so without a limit each further one would
// split its leaf again. At depth 26 a node is 180 / 2^26 degrees high, about 0.3 metres.
constexpr int kMaxDepth = 26;
// Sets the sizes of the chunks in a list by name: appending fills a chunk to 96 stores, and
// inserting splits one that passes 128.
constexpr std::size_t kChunkSize = 64;

// The bits combine in Record::flags. A zero byte means an empty slot, which is what resizing
// records_ and remove leave behind.
enum Flag : std::uint8_t {
  kListed = 1,
  kVideos = 2,
  kWide = 4,     // the rating figures or closed count do not fit the record; see wide_
  kOutside = 8,  // the position lies outside the tree's range
};

// Bit of an id in a 64-bit mask; ids from 63 share the last bit.
std::uint64_t bitOf(std::uint32_t id) {
  // Ids 0 to 62 have a bit of their own, but 63 and 70 both give bit 63. A mask can therefore
  // wrongly say that an id may be present, never that it is absent, which is all that skipping
  // needs.
  return std::uint64_t{1} << std::min<std::uint32_t>(id, 63);
}

// Writes seven bits a byte, lowest first, with the top bit set on each byte but the last: 300
// becomes 0xAC 0x02, and 0 takes one byte.
void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Moves p past the number. It stops at the first byte below 0x80 and knows no end of the buffer,
// so p must stand where putVarint wrote.
std::uint64_t getVarint(const char*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    v |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return v;
  }
}

void putText(std::string& out, std::string_view text) {
  putVarint(out, text.size());
  out.append(text);
}

// Returns a view into the buffer without copying and leaves p at the next field, so fields must be
// read in the order they were written.
std::string_view getText(const char*& p) {
  const auto size = static_cast<std::size_t>(getVarint(p));
  std::string_view text(p, size);
  p += size;
  return text;
}

// Gives numbers near zero short varints whatever their sign: 0, -1, 1, -2 become 0, 1, 2, 3. The
// arithmetic right shift yields all ones for a negative v, which flips the doubled bits: -3 gives
// 5.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// Undoes zigzag: 5 halves to 2, and its low bit gives the mask -1, so the result is -3.
std::int64_t unzigzag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The query's position in degrees, with its cosine worked out once because each bound and distance
// of the query uses it.
struct Origin {
  double lat, lon, cosLat;
};

struct Rect {
  double latLo, latHi, lonLo, lonHi;
};

// At most the distance in metres from the origin to any point of the rectangle. The latitude
// difference bounds a great circle from below; so does, for a longitude difference d up to 90
// degrees, the distance asin(cos(lat) sin(d)) to the meridian at that difference, itself at
// least cos(lat) d (1 - d^2 / 6).
double lowerBound(const Rect& r, const Origin& o) {
  // Stays 0 when the origin's latitude lies within the rectangle's. An origin one degree south of
  // it gives about 111195 metres from the latitude alone.
  double dLat = 0;
  if (o.lat < r.latLo) dLat = r.latLo - o.lat;
  if (o.lat > r.latHi) dLat = o.lat - r.latHi;
  double angle = dLat * kRad;
  if (o.lon < r.lonLo || o.lon > r.lonHi) {
    // Both longitudes lie in [-180, 180] (an origin outside takes the slow way).
    auto eastward = [](double d) {
      if (d < 0) d += 360;
      return d >= 0 && d < 360 ? d : std::fmod(std::fmod(d, 360) + 360, 360);
    };
    // Takes the shorter way round to the nearer edge, across the 180th meridian if need be: from
    // 179 to a rectangle from -180 to -170 it is 1 degree, not 349. The cap at 90 keeps d where
    // the sine bound holds.
    const double d = std::min({eastward(r.lonLo - o.lon), eastward(o.lon - r.lonHi), 90.0}) * kRad;
    // Each of the two is a lower bound by itself, but their sum need not be, so the larger one
    // counts.
    angle = std::max(angle, o.cosLat * d * (1 - d * d / 6));
  }
  return angle * kEarthRadius;
}

// Longitude difference in degrees, 0 to 180, of two longitudes in [-180, 180].
double lonDifference(double a, double b) {
  // Longitudes 179 and -179 differ by 358 on the number line, hence by 2 degrees.
  const double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

// At least the haversine of the angle from the origin to any point of the rectangle: by the
// haversine formula hav(d) = hav(dLat) + cos(lat) cos(originLat) hav(dLon), each term at most
// its largest over the rectangle, and hav(x) <= x^2 / 4.
double haversineBound(const Rect& r, const Origin& o) {
  // No haversine exceeds 1, so no limit lies above this answer and the node is kept.
  if (o.lon < -180 || o.lon > 180) return 1;
  // The least distance of the rectangle from the equator, where its cosine is largest: 0 when it
  // touches or crosses the equator.
  const double x =
      r.latLo > 0 || r.latHi < 0 ? std::min(std::fabs(r.latLo), std::fabs(r.latHi)) * kRad : 0.0;
  // The cosine series cut after its x^4 term is never below the cosine, so this stays an upper
  // bound without a call to cos.
  const double maxCos = std::min(1.0, 1 - x * x / 2 + x * x * x * x / 24);
  const double maxDLat = std::max(std::fabs(o.lat - r.latLo), std::fabs(o.lat - r.latHi)) * kRad;
  // The longitude difference is largest at an edge of the rectangle, unless it holds the meridian
  // opposite the origin, where it is 180 degrees: for an origin at 100 that is -80. A rectangle
  // ending at 180 also holds -180, which is the same meridian.
  const double antipode = o.lon > 0 ? o.lon - 180 : o.lon + 180;
  const bool holdsAntipode =
      (antipode >= r.lonLo && antipode <= r.lonHi) || (antipode == -180 && r.lonHi >= 180);
  const double maxDLon =
      (holdsAntipode ? 180
                     : std::max(lonDifference(o.lon, r.lonLo), lonDifference(o.lon, r.lonHi))) *
      kRad;
  // A cosine below zero would pull the sum under the true value, so it counts as 0. The result may
  // exceed 1, which merely prunes less.
  return (maxDLat * maxDLat + std::max(0.0, o.cosLat) * maxCos * maxDLon * maxDLon) / 4;
}

// The same for one point of the tree's range.
double pointBound(double lat, double lon, const Origin& o) {
  // Needs no trigonometric call, which makes it cheaper than distanceMetres for stores that come
  // before the keyset. Both longitudes must lie in [-180, 180], as lonDifference requires.
  const double x = lat * kRad;
  const double maxCos = std::min(1.0, 1 - x * x / 2 + x * x * x * x / 24);
  const double dLat = (lat - o.lat) * kRad;
  const double dLon = lonDifference(lon, o.lon) * kRad;
  return (dLat * dLat + std::max(0.0, o.cosLat) * maxCos * dLon * dLon) / 4;
}

// One bit of 32 for each unit of folded text: a name can only hold a text whose bits it has.
std::uint32_t unitBits(std::string_view folded) {
  // The top five bits of the product pick the bit: code 1 gives 0x9E3779B1, which starts with
  // 10011, so bit 19. Different codes may share a bit, so a match still needs the text compared.
  std::uint32_t bits = 0;
  for (auto code : unitCodes(folded))
    bits |= 1u << ((code * 0x9E3779B1u) >> 27);
  return bits;
}

// One bit of 16 for each unit, by another hash: with unitBits, fewer names pass for the text.
std::uint16_t moreUnitBits(std::string_view folded) {
  std::uint32_t bits = 0;
  for (auto code : unitCodes(folded))
    bits |= 1u << ((code * 0x85EBCA77u) >> 28);
  return static_cast<std::uint16_t>(bits);
}

// A NaN fails these comparisons too, so such a position goes to the outside list and not into the
// tree, where no quarter would hold it.
bool insideTree(double lat, double lon) {
  return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

}  // namespace

// What filters and counts need of a store, at the index of its id, without reading the arena.
// There is one for every id up to the highest seen, listed or not, so its size matters; put
// asserts at most 40 bytes.
struct StoreIndex::Record {
  double lat = 0;
  double lon = 0;
  // Offset of the entry in the arena. It is valid only while kListed is set, and changes when put
  // copies the arena.
  std::uint32_t text = kNoText;
  // This, ratingCount and closed stay 0 when kWide is set; rowOf then takes all three from wide_.
  std::uint32_t ratingSum = 0;
  std::uint32_t units = 0;  // unitBits of the folded name
  std::uint16_t ratingCount = 0;
  std::uint16_t closed = 0;
  // Index into counties_, as town is into towns_ and typeSet into typeSets_.
  std::uint16_t county = 0;
  std::uint16_t town = 0;
  std::uint16_t typeSet = 0;
  // Copied into the tree's points and summaries, so a change needs an unlink and a link.
  std::uint8_t score = 0;
  std::uint8_t flags = 0;
};

// Store texts, each entry: its size, key, name, the folded name (empty when the same), phone,
// address (after the county and town it starts with: 2, the county: 1, or neither: 0), type
// ids, creation time and creator (0 for none).
class StoreIndex::Arena {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // Entries lie whole within one chunk: one that does not fit the rest of the last chunk opens a
  // new one, and one larger than kChunk gets a chunk of its own size. The offset is the chunk's
  // number times kChunk plus the place within it, so byte 5 of the third chunk is 2097157, which
  // at() divides back.
  std::uint32_t add(std::string_view entry) {
    if (chunks_.empty() || used_ + entry.size() > kChunk) {
      chunks_.push_back(std::make_unique<char[]>(std::max(kChunk, entry.size())));
      used_ = 0;
      // At most 4095 chunks keep every offset within 32 bits.
      if (chunks_.size() >= (std::size_t{1} << 12)) throw std::length_error("store texts too big");
    }
    const std::size_t offset = (chunks_.size() - 1) * kChunk + used_;
    std::copy(entry.begin(), entry.end(), chunks_.back().get() + used_);
    // Even an empty entry takes a byte, so that no two share an offset.
    used_ += std::max<std::size_t>(entry.size(), 1);
    live_ += entry.size();
    return static_cast<std::uint32_t>(offset);
  }
  // The entry at `offset`, its size varint first.
  const char* at(std::uint32_t offset) const {
    return chunks_[offset / kChunk].get() + offset % kChunk;
  }
  // Includes the size varint, so that entries can be compared and copied as they are.
  std::string_view entry(std::uint32_t offset) const {
    const char* p = at(offset);
    const char* start = p;
    const auto size = static_cast<std::size_t>(getVarint(p));
    return {start, static_cast<std::size_t>(p - start) + size};
  }
  // Only lowers the live count. The bytes stay in their chunk until put copies the live entries to
  // a new arena.
  void release(std::uint32_t offset) { live_ -= entry(offset).size(); }
  std::size_t live() const { return live_; }
  std::size_t bytes() const { return chunks_.size() * kChunk; }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0;
  std::size_t live_ = 0;
};

// A quadtree over latitude and longitude. Each node knows how many stores lie below it and
// which types, counties and scores they have.
struct StoreIndex::Tree {
  // A store in a leaf, with what filters read first (so that most need not be looked up).
  struct Point {
    // Store 5 with score 4 is 5 + 4 * 2^29 = 2147483653. This is why ids must stay below 2^29 and
    // scores below 8.
    std::uint32_t slotAndScore;  // store id, rounded score in the top 3 bits
    std::uint32_t units;
    std::uint16_t typeSet;
    std::uint16_t moreUnits;  // moreUnitBits of the folded name
    std::uint32_t slot() const { return slotAndScore & ((1u << 29) - 1); }
    int score() const { return static_cast<int>(slotAndScore >> 29); }
  };
  static_assert(sizeof(Point) == 12);  // moreUnits takes what was padding
  // What lies below a node: counties, and per score the types.
  struct Summary {
    std::uint64_t counties = 0;
    // Split by score so that a walk for one score and some types can skip a node that has those
    // types only at other scores.
    std::uint64_t types[kScores] = {};
    std::uint8_t scores = 0;
    // A union can only gain bits. Taking a store out therefore means building the summary again
    // from what is left.
    void add(const Summary& o) {
      counties |= o.counties;
      for (int i = 0; i < kScores; ++i)
        types[i] |= o.types[i];
      scores |= o.scores;
    }
    std::uint64_t anyTypes() const {
      std::uint64_t t = 0;
      for (auto m : types)
        t |= m;
      return t;
    }
  };
  static Summary summaryOf(const Record& r, const std::vector<TypeSet>& typeSets) {
    Summary s;
    s.counties = bitOf(r.county);
    s.types[r.score] = typeSets[r.typeSet].mask;
    s.scores = static_cast<std::uint8_t>(1u << r.score);
    return s;
  }
  // A node's rectangle follows from its place: the root covers the Earth, children its quarters.
  struct Node {
    // The four children lie next to each other in `nodes`. They are named by index because growing
    // the vector moves the nodes.
    std::int32_t child = -1;  // the first of four, or -1 for a leaf
    // Stores in the whole subtree, so for an inner node the sum over its children.
    std::uint32_t count = 0;
    Summary below;
    std::vector<Point> points;  // a leaf's stores
  };
  static constexpr Rect kEarth{-90, 90, -180, 180};
  std::vector<Node> nodes = std::vector<Node>(1);
  // The rectangles say nothing about these, so nearest looks at each of them in every search.
  std::vector<std::uint32_t> outside;  // stores whose position lies outside the range

  // Bit 1 is the northern half and bit 0 the eastern; a position on a middle line goes north or
  // east. From the root, latitude -10 and longitude 50 give quarter 1. The middles must be
  // computed just as in quarterOf, or stores would lie outside their node's rectangle.
  static int quarter(const Rect& r, double lat, double lon) {
    return (lat >= (r.latLo + r.latHi) / 2 ? 2 : 0) + (lon >= (r.lonLo + r.lonHi) / 2 ? 1 : 0);
  }
  static Rect quarterOf(const Rect& r, int q) {
    const double midLat = (r.latLo + r.latHi) / 2;
    const double midLon = (r.lonLo + r.lonHi) / 2;
    return {q & 2 ? midLat : r.latLo, q & 2 ? r.latHi : midLat, q & 1 ? midLon : r.lonLo,
            q & 1 ? r.lonHi : midLon};
  }
  // Steps from node `n` with rectangle `rect` to its child that holds the position.
  void descend(std::size_t& n, Rect& rect, double lat, double lon) const {
    // The quarter has to be found before rect shrinks to it. The node must have children: with
    // child -1 the index would be meaningless.
    const int q = quarter(rect, lat, lon);
    n = static_cast<std::size_t>(nodes[n].child + q);
    rect = quarterOf(rect, q);
  }
};

// The stores of one county, or of one town in a county, ordered by nameBefore. Chunks keep an
// insertion from moving the whole list, and none may be empty because searches read the last store
// of each.
struct StoreIndex::NameList {
  struct Chunk {
    std::vector<std::uint32_t> slots;
    // Union of the type masks of the chunk's stores; byName skips the chunk when no wanted type is
    // in it.
    std::uint64_t types = 0;
  };
  std::vector<Chunk> chunks;
};

// Stores for every store, per county and per county and town: in all, per type and per set of
// types, so that `total` takes one lookup (or a sum over the sets for several types).
struct StoreIndex::Counts {
  // Both maps hold no zero counts. A store adds one to byType for each of its types but a single
  // one to byTypeSet.
  struct Area {
    std::uint32_t all = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> byType;
    std::unordered_map<std::uint32_t, std::uint32_t> byTypeSet;
  };
  Area all;
  // An area whose last store is gone keeps its entry with zero counts, here and in `town`.
  std::unordered_map<std::uint32_t, Area> county;
  std::unordered_map<std::uint64_t, Area> town;

  static void add(std::unordered_map<std::uint32_t, std::uint32_t>& m, std::uint32_t k, int delta) {
    auto& n = m[k];
    n = static_cast<std::uint32_t>(static_cast<int>(n) + delta);
    // Dropping zeros keeps the map equal to one built afresh from the records, which is how
    // checkInvariants compares them. The reference n is dead after this.
    if (n == 0) m.erase(k);
  }
  static void add(Area& a, const std::vector<std::uint32_t>& typeIds, std::uint32_t typeSet,
                  int delta) {
    a.all = static_cast<std::uint32_t>(static_cast<int>(a.all) + delta);
    for (auto t : typeIds)
      add(a.byType, t, delta);
    add(a.byTypeSet, typeSet, delta);
  }
};

// A query with its names turned into ids. It belongs to one query: typeSets covers the sets known
// when it was built.
struct StoreIndex::Filter {
  std::optional<std::uint32_t> county;
  std::optional<std::uint32_t> town;
  bool anyType = true;
  std::vector<std::uint32_t> wanted;  // type ids, sorted
  // Whether the masks tell exactly which type sets have a wanted type (every wanted id below
  // 63); otherwise typeSets does.
  bool exactMask = true;
  std::vector<char> typeSets;  // by type set: whether it has a wanted type
  std::uint64_t typeMask = 0;
  std::optional<std::string> needle;  // folded text the folded name contains
  std::uint32_t needleUnits = 0;      // unitBits of the needle
  std::uint16_t needleMoreUnits = 0;  // moreUnitBits of the needle
  Origin origin{};
};

// For lists by name the distance is left at 0, and it reaches the row that way.
struct StoreIndex::Candidate {
  std::int64_t distance;
  std::uint32_t slot;
};

namespace {

// The county fills the upper half, so county 2 with town 3 is 2 * 2^32 + 3. The same town id under
// two counties gives two keys.
std::uint64_t townKey(std::uint32_t county, std::uint32_t town) {
  return (std::uint64_t{county} << 32) | town;
}

}  // namespace

StoreIndex::StoreIndex()
    : arena_(std::make_unique<Arena>()),
      tree_(std::make_unique<Tree>()),
      counts_(std::make_unique<Counts>()) {}

// Destroying the members needs the nested types complete, which they are only here.
StoreIndex::~StoreIndex() = default;

// Interned names, type sets and their ids are kept, so later puts reuse them.
void StoreIndex::clear() {
  records_.clear();
  arena_ = std::make_unique<Arena>();
  listed_ = 0;
  videos_.clear();
  wide_.clear();
  tree_ = std::make_unique<Tree>();
  nameLists_.clear();
  counts_ = std::make_unique<Counts>();
  pieceCounts_.clear();
  unitCounts_.clear();
  // Cached totals carry the version they were counted at, so raising it makes them all stale
  // without emptying the cache.
  ++namesVersion_;
}

// An id is the name's position in `names`, and nothing here takes names out again, so ids held in
// records and entries stay valid. The list and the map must grow together.
std::uint32_t StoreIndex::intern(std::vector<std::string>& names,
                                 std::unordered_map<std::string, std::uint32_t>& ids,
                                 const std::string& name) {
  auto [it, added] = ids.emplace(name, static_cast<std::uint32_t>(names.size()));
  if (added) names.push_back(name);
  return it->second;
}

namespace {

// Counties, towns and type sets are held in 16 bits.
std::uint16_t narrow(std::uint32_t id, const char* what) {
  // put calls this before it touches the store's record, so a throw leaves the listed store as it
  // was.
  if (id > std::numeric_limits<std::uint16_t>::max()) {
    throw std::length_error(std::string("more than 65536 ") + what + " in the store lists");
  }
  return static_cast<std::uint16_t>(id);
}

}  // namespace

// Sorting and dropping repeats gives {3, 1, 3} and {1, 3} the same set. The set's id is its index
// in typeSets_, which holds because both grow in the same step.
std::uint32_t StoreIndex::typeSetOf(const std::vector<std::uint32_t>& typeIds) {
  std::vector<std::uint32_t> ids = typeIds;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto [it, added] = typeSetIds_.emplace(ids, static_cast<std::uint32_t>(typeSets_.size()));
  if (added) {
    TypeSet set;
    set.ids = ids;
    for (auto id : ids)
      set.mask |= bitOf(id);
    typeSets_.push_back(std::move(set));
  }
  return it->second;
}

// The slot must be listed, since other records have no text. The view points into the arena and
// ends when put or clear replaces it.
std::string_view StoreIndex::key(std::uint32_t slot) const {
  const char* p = arena_->at(records_[slot].text);
  getVarint(p);
  return getText(p);
}

std::string_view StoreIndex::name(std::uint32_t slot) const {
  const char* p = arena_->at(records_[slot].text);
  getVarint(p);
  getText(p);
  return getText(p);
}

std::string_view StoreIndex::foldedName(std::uint32_t slot) const {
  const char* p = arena_->at(records_[slot].text);
  getVarint(p);
  getText(p);
  const std::string_view plain = getText(p);
  const std::string_view folded = getText(p);
  return folded.empty() ? plain : folded;
}

// Compares bytes, with the key to settle equal names. Stores in one list need distinct pairs of
// name and key, or the binary search in unlink could not tell them apart.
bool StoreIndex::nameBefore(std::uint32_t a, std::uint32_t b) const {
  const auto na = name(a), nb = name(b);
  if (na != nb) return na < nb;
  return key(a) < key(b);
}

// Makes the list on first use. A list that unlink empties stays in the map without chunks.
StoreIndex::NameList& StoreIndex::nameList(std::uint32_t county,
                                           std::optional<std::uint32_t> town) {
  // Town ids start at 0; a county's own list takes the key with every town bit set.
  auto& list = nameLists_[townKey(county, town.value_or(0xFFFFFFFFu))];
  if (!list) list = std::make_unique<NameList>();
  return *list;
}

// With -1 this must see the same name that was counted with 1, so unlink runs while the old text
// is still in place.
void StoreIndex::countPieces(std::uint32_t slot, int delta) {
  const std::string_view folded = foldedName(slot);
  for (auto piece : namePieces(folded)) {
    auto& n = pieceCounts_[piece];
    n = static_cast<std::uint32_t>(static_cast<int>(n) + delta);
    if (n == 0) pieceCounts_.erase(piece);
  }
  auto units = unitCodes(folded);
  std::sort(units.begin(), units.end());
  // A name counts once for a unit it repeats, so unitCounts_ holds numbers of names, which
  // planSearch takes as a total.
  units.erase(std::unique(units.begin(), units.end()), units.end());
  for (auto unit : units) {
    auto& n = unitCounts_[unit];
    n = static_cast<std::uint32_t>(static_cast<int>(n) + delta);
    if (n == 0) unitCounts_.erase(unit);
  }
}

// The record and its text must be complete and the slot in no list yet. On the way down the tree
// each node passed gains the store in its count and summary, so those are right before the leaf is
// reached.
void StoreIndex::link(std::uint32_t slot) {
  Record& r = records_[slot];
  const std::uint64_t types = typeSets_[r.typeSet].mask;
  if (!insideTree(r.lat, r.lon)) {
    r.flags |= kOutside;
    tree_->outside.push_back(slot);
  } else {
    r.flags &= static_cast<std::uint8_t>(~kOutside);
    const Tree::Summary summary = Tree::summaryOf(r, typeSets_);
    const Tree::Point point{slot | (std::uint32_t{r.score} << 29), r.units, r.typeSet,
                            moreUnitBits(foldedName(slot))};
    auto& nodes = tree_->nodes;
    std::size_t n = 0;
    Rect rect = Tree::kEarth;
    for (int depth = 0;; ++depth) {
      auto& node = nodes[n];
      ++node.count;
      node.below.add(summary);
      if (node.child >= 0) {
        tree_->descend(n, rect, r.lat, r.lon);
        continue;
      }
      node.points.push_back(point);
      if (node.points.size() > kLeafSize && depth < kMaxDepth) {
        // Split the leaf into four.
        const auto first = static_cast<std::int32_t>(nodes.size());
        nodes.resize(nodes.size() + 4);
        // resize may have moved the nodes, which ends the reference `node`, so the parent is
        // fetched again.
        auto& parent = nodes[n];
        parent.child = first;
        for (const auto& p : parent.points) {
          // Points carry no position, so it comes from the record.
          const Record& sr = records_[p.slot()];
          auto& c = nodes[static_cast<std::size_t>(first + Tree::quarter(rect, sr.lat, sr.lon))];
          c.points.push_back(p);
          ++c.count;
          c.below.add(Tree::summaryOf(sr, typeSets_));
        }
        // Swapping with an empty vector gives the memory back, which clear() would not do. Inner
        // nodes hold no points.
        std::vector<Tree::Point>().swap(parent.points);
      }
      break;
    }
  }
  auto insertByName = [&](NameList& list) {
    auto& chunks = list.chunks;
    // Stores loaded in name order go to the end.
    if (chunks.empty() || nameBefore(chunks.back().slots.back(), slot)) {
      // Appending fills a chunk to 96 before opening the next, so a load in order leaves fuller
      // chunks than splitting would, with room left before the split at 128.
      if (chunks.empty() || chunks.back().slots.size() >= kChunkSize * 3 / 2) chunks.emplace_back();
      chunks.back().slots.push_back(slot);
      chunks.back().types |= types;
      return;
    }
    // Finds the first chunk whose last store does not come before this one; the place is in that
    // chunk.
    auto it = std::lower_bound(
        chunks.begin(), chunks.end(), slot,
        [&](const NameList::Chunk& c, std::uint32_t s) { return nameBefore(c.slots.back(), s); });
    if (it == chunks.end()) {
      if (chunks.empty()) chunks.emplace_back();
      it = chunks.end() - 1;
    }
    auto& slots = it->slots;
    slots.insert(
        std::lower_bound(slots.begin(), slots.end(), slot,
                         [&](std::uint32_t a, std::uint32_t b) { return nameBefore(a, b); }),
        slot);
    it->types |= types;
    // 129 stores become 64 and 65. Both masks are rebuilt, since either half may have lost the
    // last store of some type.
    if (slots.size() > 2 * kChunkSize) {
      NameList::Chunk tail;
      tail.slots.assign(slots.begin() + static_cast<std::ptrdiff_t>(kChunkSize), slots.end());
      slots.resize(kChunkSize);
      it->types = 0;
      for (auto s : slots)
        it->types |= typeSets_[records_[s].typeSet].mask;
      for (auto s : tail.slots)
        tail.types |= typeSets_[records_[s].typeSet].mask;
      // Inserting may move the chunks, so neither `it` nor `slots` may be used after this.
      chunks.insert(it + 1, std::move(tail));
    }
  };
  // A store stands in two lists, its county's and its town's within that county, so byName can
  // serve either filter from one list.
  insertByName(nameList(r.county, std::nullopt));
  insertByName(nameList(r.county, r.town));
  const auto& typeIds = typeSets_[r.typeSet].ids;
  Counts::add(counts_->all, typeIds, r.typeSet, 1);
  Counts::add(counts_->county[r.county], typeIds, r.typeSet, 1);
  Counts::add(counts_->town[townKey(r.county, r.town)], typeIds, r.typeSet, 1);
  countPieces(slot, 1);
  ++listed_;
}

// Undoes link, and needs the record, its text and its flags as link left them: the position leads
// to the leaf, the name to the places in the lists, and the type set to the counts.
void StoreIndex::unlink(std::uint32_t slot) {
  const Record& r = records_[slot];
  if (r.flags & kOutside) {
    auto& outside = tree_->outside;
    outside.erase(std::find(outside.begin(), outside.end(), slot));
  } else {
    auto& nodes = tree_->nodes;
    std::vector<std::size_t> path;
    std::size_t n = 0;
    Rect rect = Tree::kEarth;
    while (nodes[n].child >= 0) {
      path.push_back(n);
      tree_->descend(n, rect, r.lat, r.lon);
    }
    auto& leaf = nodes[n];
    leaf.points.erase(std::find_if(leaf.points.begin(), leaf.points.end(),
                                   [&](const Tree::Point& p) { return p.slot() == slot; }));
    leaf.count = static_cast<std::uint32_t>(leaf.points.size());
    // Another store may share any bit, so the removed store's bits cannot just be cleared; the
    // summary is rebuilt from the stores left.
    leaf.below = {};
    for (const auto& p : leaf.points)
      leaf.below.add(Tree::summaryOf(records_[p.slot()], typeSets_));
    // From the bottom up, because each node's summary is built from children that must already be
    // right. Nodes that run empty are not merged back.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      auto& node = nodes[*it];
      --node.count;
      node.below = {};
      for (int q = 0; q < 4; ++q)
        node.below.add(nodes[static_cast<std::size_t>(node.child + q)].below);
    }
  }
  auto eraseByName = [&](NameList& list) {
    auto& chunks = list.chunks;
    // The search of insertByName again. It finds the store only because names and keys have not
    // changed since link.
    auto it = std::lower_bound(
        chunks.begin(), chunks.end(), slot,
        [&](const NameList::Chunk& c, std::uint32_t s) { return nameBefore(c.slots.back(), s); });
    auto& slots = it->slots;
    slots.erase(
        std::lower_bound(slots.begin(), slots.end(), slot,
                         [&](std::uint32_t a, std::uint32_t b) { return nameBefore(a, b); }));
    // An empty chunk would break the searches, which read slots.back().
    if (slots.empty()) {
      chunks.erase(it);
      return;
    }
    it->types = 0;
    for (auto s : slots)
      it->types |= typeSets_[records_[s].typeSet].mask;
  };
  eraseByName(nameList(r.county, std::nullopt));
  eraseByName(nameList(r.county, r.town));
  const auto& typeIds = typeSets_[r.typeSet].ids;
  Counts::add(counts_->all, typeIds, r.typeSet, -1);
  Counts::add(counts_->county[r.county], typeIds, r.typeSet, -1);
  Counts::add(counts_->town[townKey(r.county, r.town)], typeIds, r.typeSet, -1);
  countPieces(slot, -1);
  --listed_;
}

// A hint before loading, with one more place than the highest id because ids are indexes. Values
// out of range are ignored here; put rejects such ids itself.
void StoreIndex::reserve(std::int64_t maxId) {
  if (maxId > 0 && maxId < kMaxId) records_.reserve(static_cast<std::size_t>(maxId) + 1);
}

// Returns the spare capacity that growing leaves in nodes, leaves and name lists. Contents and
// order stay the same.
void StoreIndex::shrink() {
  tree_->nodes.shrink_to_fit();
  for (auto& node : tree_->nodes)
    node.points.shrink_to_fit();
  for (auto& [k, list] : nameLists_) {
    list->chunks.shrink_to_fit();
    for (auto& c : list->chunks)
      c.slots.shrink_to_fit();
  }
}

// Ids that are unknown or not listed are ignored, so removing twice does no more than removing
// once.
void StoreIndex::remove(std::int64_t id) {
  if (id <= 0 || id >= static_cast<std::int64_t>(records_.size())) return;
  const auto slot = static_cast<std::uint32_t>(id);
  Record& r = records_[slot];
  if (!(r.flags & kListed)) return;
  // Comes first, as it reads the record and the name that the next steps give up.
  unlink(slot);
  arena_->release(r.text);
  videos_.erase(slot);
  wide_.erase(slot);
  r = Record{};
  ++namesVersion_;
}

// Adds a store or replaces the one with the same id; a store that is not listed is removed
// instead. The new record and entry are built aside and compared with the old ones, so that a
// change of ratings alone leaves the lists as they are.
void StoreIndex::put(const StoreRow& row) {
  if (row.rowId <= 0 || row.rowId >= kMaxId) {
    throw std::out_of_range("store id " + std::to_string(row.rowId) + " out of range");
  }
  const Store& s = row.store;
  if (s.state != StoreState::Listed) return remove(row.rowId);
  const auto slot = static_cast<std::uint32_t>(row.rowId);
  static_assert(sizeof(Record) <= 40);
  if (records_.size() <= slot) {
    // Grows by about an eighth where the vector's own growth might take more: slot 800 reserves
    // 916 records.
    if (slot >= records_.capacity()) records_.reserve(slot + slot / 8 + 16);
    records_.resize(slot + 1);
  }

  Record next;
  next.lat = s.lat;
  next.lon = s.lon;
  next.county = narrow(intern(counties_, countyIds_, s.county), "counties");
  next.town = narrow(intern(towns_, townIds_, s.town), "towns");
  std::vector<std::uint32_t> typeIds;
  for (const auto& t : s.types)
    typeIds.push_back(intern(types_, typeIds_, t));
  next.typeSet = narrow(typeSetOf(typeIds), "sets of types");
  // The clamp keeps the score a valid index into Summary::types, which has kScores entries.
  next.score = static_cast<std::uint8_t>(
      std::clamp<std::int64_t>(roundedScore(row.ratingSum, row.ratingCount), 0, kScores - 1));
  next.flags = kListed;
  // One figure that does not fit sends all three to wide_, so rowOf reads them from one place.
  const bool wide = row.ratingSum < 0 || row.ratingCount < 0 || row.closedDevices < 0 ||
                    row.ratingSum > std::numeric_limits<std::uint32_t>::max() ||
                    row.ratingCount > std::numeric_limits<std::uint16_t>::max() ||
                    row.closedDevices > std::numeric_limits<std::uint16_t>::max();
  if (wide) {
    next.flags |= kWide;
  } else {
    next.ratingSum = static_cast<std::uint32_t>(row.ratingSum);
    next.ratingCount = static_cast<std::uint16_t>(row.ratingCount);
    next.closed = static_cast<std::uint16_t>(row.closedDevices);
  }
  if (!s.videoIds.empty()) next.flags |= kVideos;
  const std::string folded = foldForSearch(s.name);
  next.units = unitBits(folded);

  std::string body;
  putText(body, s.key);
  putText(body, s.name);
  putText(body, folded == s.name ? std::string_view() : std::string_view(folded));
  putText(body, s.phone);
  // Addresses mostly start with the county and the town, which the record holds already.
  const std::string_view address = s.address;
  const std::string countyTown = s.county + s.town;
  // With county Foo, town Bar and address FooBar12, the entry holds 2 and the text 12; rowOf puts
  // the names back in front.
  if (!countyTown.empty() && address.substr(0, countyTown.size()) == countyTown) {
    putVarint(body, 2);
    putText(body, address.substr(countyTown.size()));
  } else if (!s.county.empty() && address.substr(0, s.county.size()) == s.county) {
    putVarint(body, 1);
    putText(body, address.substr(s.county.size()));
  } else {
    putVarint(body, 0);
    putText(body, address);
  }
  // Written in the given order and with repeats, unlike the sorted type set, so that rowOf returns
  // the list as it came.
  putVarint(body, typeIds.size());
  for (auto id : typeIds)
    putVarint(body, id);
  putVarint(body, zigzag(s.createdAt));
  // One is added because 0 stands for no creator, while creator ids start at 0.
  putVarint(body, s.createdBy.empty() ? 0 : intern(creators_, creatorIds_, s.createdBy) + 1);
  std::string entry;
  putVarint(entry, body.size());
  entry += body;

  Record& current = records_[slot];
  // Equal entries mean equal texts and types, as interning gives the same name the same id.
  // Position, county and town live in the record and are compared apart. The kListed test must
  // come first: an empty record has no entry to compare.
  const bool sameText = (current.flags & kListed) && arena_->entry(current.text) == entry &&
                        current.lat == next.lat && current.lon == next.lon &&
                        current.county == next.county && current.town == next.town;
  if (sameText) {
    // Only the figures change: the store stays where it is in every list.
    next.text = current.text;
    // The tree's points and summaries hold the score, so this is the one figure that needs the
    // store linked again.
    if (next.score != current.score) {
      unlink(slot);
      current = next;
      link(slot);
    } else {
      // link is what sets kOutside and does not run here; the position is unchanged, so the bit
      // carries over.
      next.flags |= current.flags & kOutside;
      current = next;
    }
  } else {
    if (current.flags & kListed) {
      unlink(slot);
      arena_->release(current.text);
    }
    next.text = arena_->add(entry);
    current = next;
    link(slot);
    // Cached totals depend on names, areas and types, so a change of score alone, as above, does
    // not raise the version.
    ++namesVersion_;
  }
  if (wide) {
    wide_[slot] = {row.ratingSum, row.ratingCount, row.closedDevices};
  } else {
    wide_.erase(slot);
  }
  if (s.videoIds.empty()) {
    videos_.erase(slot);
  } else {
    videos_[slot] = s.videoIds;
  }
  // Replaced texts leave garbage behind; copy the live entries when it outweighs them.
  if (arena_->bytes() > 8 * Arena::kChunk && arena_->live() * 2 < arena_->bytes()) {
    auto fresh = std::make_unique<Arena>();
    for (auto& r : records_) {
      if (r.flags & kListed) r.text = fresh->add(arena_->entry(r.text));
    }
    arena_ = std::move(fresh);
  }
}

// Reads the entry's fields in the very order put wrote them, so a change to either must be made in
// both. The slot must be listed.
StoreRow StoreIndex::rowOf(std::uint32_t slot, std::int64_t distance) const {
  const Record& r = records_[slot];
  StoreRow row;
  row.rowId = slot;
  row.distance = distance;
  Store& s = row.store;
  const char* p = arena_->at(r.text);
  getVarint(p);
  s.key = getText(p);
  s.name = getText(p);
  getText(p);  // the folded name
  s.phone = getText(p);
  const auto prefix = getVarint(p);
  s.county = counties_[r.county];
  s.town = towns_[r.town];
  if (prefix == 2) s.address = s.county + s.town;
  if (prefix == 1) s.address = s.county;
  s.address += getText(p);
  for (auto n = getVarint(p); n > 0; --n)
    s.types.push_back(types_[static_cast<std::size_t>(getVarint(p))]);
  s.createdAt = unzigzag(getVarint(p));
  if (const auto creator = getVarint(p); creator > 0) {
    s.createdBy = creators_[static_cast<std::size_t>(creator - 1)];
  }
  s.lat = r.lat;
  s.lon = r.lon;
  s.state = StoreState::Listed;
  if (r.flags & kVideos) s.videoIds = videos_.at(slot);
  if (r.flags & kWide) {
    std::tie(row.ratingSum, row.ratingCount, row.closedDevices) = wide_.at(slot);
  } else {
    row.ratingSum = r.ratingSum;
    row.ratingCount = r.ratingCount;
    row.closedDevices = r.closed;
  }
  return row;
}

// Gives nothing when no store can match, because the county, the town or every wanted type was
// never interned. The caller then returns an empty page.
std::optional<StoreIndex::Filter> StoreIndex::filterOf(const StoreQuery& q) const {
  Filter f;
  if (q.county) {
    auto it = countyIds_.find(*q.county);
    if (it == countyIds_.end()) return std::nullopt;
    f.county = it->second;
  }
  if (q.town) {
    auto it = townIds_.find(*q.town);
    if (it == townIds_.end()) return std::nullopt;
    f.town = it->second;
  }
  if (!q.types.empty()) {
    f.anyType = false;
    std::vector<std::uint32_t> wanted;
    // One wanted type is enough for a match, so unknown types beside known ones are dropped.
    for (const auto& t : q.types) {
      if (auto it = typeIds_.find(t); it != typeIds_.end()) {
        wanted.push_back(it->second);
        f.typeMask |= bitOf(it->second);
      }
    }
    if (wanted.empty()) return std::nullopt;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // From id 63 on, types share a bit and the mask can no longer tell them apart, so each type
    // set is checked once here and hasWantedType looks up the answer.
    f.exactMask = wanted.back() < 63;
    if (!f.exactMask) {
      f.typeSets.resize(typeSets_.size());
      for (std::size_t i = 0; i < typeSets_.size(); ++i) {
        const auto& ids = typeSets_[i].ids;
        f.typeSets[i] =
            std::find_first_of(ids.begin(), ids.end(), wanted.begin(), wanted.end()) != ids.end();
      }
    }
    f.wanted = std::move(wanted);
  }
  // Every name holds the empty text.
  if (q.foldedNamePart && !q.foldedNamePart->empty()) f.needle = q.foldedNamePart;
  if (f.needle) {
    f.needleUnits = unitBits(*f.needle);
    f.needleMoreUnits = moreUnitBits(*f.needle);
  }
  f.origin = {q.originLat, q.originLon, latitudeCosine(q.originLat)};
  return f;
}

bool StoreIndex::hasWantedType(const Filter& f, std::uint32_t typeSet) const {
  return f.exactMask ? (typeSets_[typeSet].mask & f.typeMask) != 0 : f.typeSets[typeSet] != 0;
}

// The full test for a store, cheapest parts first. The bits rule out most names before
// occursAtCharacter has to read the text in the arena.
bool StoreIndex::accepts(const Filter& f, std::uint32_t slot) const {
  const Record& r = records_[slot];
  if (!(r.flags & kListed)) return false;
  if (f.county && r.county != *f.county) return false;
  if (f.town && r.town != *f.town) return false;
  if (!f.anyType && !hasWantedType(f, r.typeSet)) return false;
  if (f.needle && ((r.units & f.needleUnits) != f.needleUnits ||
                   !occursAtCharacter(foldedName(slot), *f.needle))) {
    return false;
  }
  return true;
}

// Does not look at the needle, so find calls it only for queries without one.
std::int64_t StoreIndex::countOf(const Filter& f) const {
  // Counts are kept by county and town together, and several counties may share a town's name, so
  // a town alone takes a scan.
  if (f.town && !f.county) {
    std::int64_t n = 0;
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot)
      n += accepts(f, slot) ? 1 : 0;
    return n;
  }
  const Counts::Area* area = &counts_->all;
  if (f.town) {
    const auto it = counts_->town.find(townKey(*f.county, *f.town));
    if (it == counts_->town.end()) return 0;
    area = &it->second;
  } else if (f.county) {
    const auto it = counts_->county.find(*f.county);
    if (it == counts_->county.end()) return 0;
    area = &it->second;
  }
  if (f.anyType) return area->all;
  if (f.wanted.size() == 1) {
    const auto it = area->byType.find(f.wanted[0]);
    return it == area->byType.end() ? 0 : it->second;
  }
  // Adding up the counts of single types would count a store with two of the wanted types twice.
  // It has only one set, so summing over the sets counts it once.
  std::int64_t n = 0;
  for (const auto& [typeSet, count] : area->byTypeSet) {
    if (hasWantedType(f, typeSet)) n += count;
  }
  return n;
}

// Appends up to `need` matches after the keyset, nearest first, for one score or, with -1, for
// all. Nodes are opened in order of their lower bound, while a heap keeps the best stores found
// with the worst on top; the walk ends once no open node can beat that one.
void StoreIndex::nearest(const Filter& f, int score, const std::optional<StoreKeyset>& after,
                         std::size_t need, std::vector<Candidate>& out) const {
  if (need == 0) return;
  // Without a county filter every bit is set, so that any county passes.
  const std::uint64_t countyBit = f.county ? bitOf(*f.county) : ~std::uint64_t{0};
  const std::uint8_t scoreBit = score >= 0 ? static_cast<std::uint8_t>(1u << score) : 0xFF;
  // Equal distances go by key, the order the keyset uses, so pages neither repeat nor skip stores.
  auto less = [&](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return key(a.slot) < key(b.slot);
  };
  // Scratch space kept per thread: a max-heap of the `need` first so far, and the open nodes.
  struct Entry {
    double bound;  // lower bound of the distance
    std::size_t node;
    Rect rect;
    bool operator>(const Entry& e) const { return bound > e.bound; }
  };
  // Kept from call to call to save allocations, hence cleared first. Each thread has its own, so
  // searches in different threads do not mix.
  thread_local std::vector<Candidate> best;
  thread_local std::vector<Entry> open;
  best.clear();
  open.clear();
  // A node whose haversine bound lies below this holds only stores before the keyset.
  double beforeLimit = -1;
  if (after && insideTree(f.origin.lat, f.origin.lon)) {
    // Turns the keyset's distance, less the margin, into a haversine: 1002 metres give an angle of
    // 1000 / 6371008.8 and a limit of about 6.16e-9. A distance within the margin gives 0, which
    // turns this pruning off.
    const double angle =
        std::clamp((static_cast<double>(after->distance) - kMargin) / kEarthRadius, 0.0, kPi);
    beforeLimit = std::sin(angle / 2) * std::sin(angle / 2);
  }
  auto consider = [&](std::uint32_t slot) {
    if (!accepts(f, slot) || (score >= 0 && records_[slot].score != score)) return;
    const Record& r = records_[slot];
    // The latitude difference alone may already place it after the worst of a full heap.
    if (best.size() == need && std::fabs(r.lat - f.origin.lat) * kRad * kEarthRadius - kMargin >
                                   static_cast<double>(best.front().distance)) {
      return;
    }
    const Candidate c{distanceMetres(r.lat, r.lon, latitudeCosine(r.lat), f.origin.lat,
                                     f.origin.lon, f.origin.cosLat),
                      slot};
    // Drops the keyset's own store as well as those before it, since the page starts right after
    // it.
    if (after && (c.distance < after->distance ||
                  (c.distance == after->distance && key(slot) <= after->key))) {
      return;
    }
    if (best.size() < need) {
      best.push_back(c);
      std::push_heap(best.begin(), best.end(), less);
    } else if (less(c, best.front())) {
      // pop_heap moves the worst store to the back, where the better one replaces it.
      std::pop_heap(best.begin(), best.end(), less);
      best.back() = c;
      std::push_heap(best.begin(), best.end(), less);
    }
  };
  // Stores outside the tree's range (none, unless the data holds impossible positions).
  for (auto slot : tree_->outside)
    consider(slot);
  const auto& nodes = tree_->nodes;
  // Shared bits may let through a node without a match, but a node with one always passes.
  auto useful = [&](const Tree::Node& n) {
    const auto& b = n.below;
    return n.count > 0 && (b.counties & countyBit) && (b.scores & scoreBit) &&
           (f.anyType || ((score >= 0 ? b.types[score] : b.anyTypes()) & f.typeMask));
  };
  auto push = [&](std::size_t n, const Rect& rect) {
    // Every store below a node within the limit comes before the keyset.
    if (beforeLimit > 0 && haversineBound(rect, f.origin) < beforeLimit) return;
    open.push_back({lowerBound(rect, f.origin), n, rect});
    std::push_heap(open.begin(), open.end(), std::greater<>());
  };
  if (useful(nodes[0])) push(0, Tree::kEarth);
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), std::greater<>());
    const Entry e = open.back();
    open.pop_back();
    // The remaining nodes have bounds at least as large, so none of their stores can enter. A node
    // that might tie is still opened, because the key decides ties, and the margin allows for
    // rounding.
    if (best.size() == need && e.bound - kMargin > static_cast<double>(best.front().distance)) {
      break;
    }
    const auto& node = nodes[e.node];
    if (node.child < 0) {
      for (const auto& p : node.points) {
        // What the point itself tells rules out most stores without looking them up.
        if ((score >= 0 && p.score() != score) || (!f.anyType && !hasWantedType(f, p.typeSet)) ||
            (f.needle && ((p.units & f.needleUnits) != f.needleUnits ||
                          (p.moreUnits & f.needleMoreUnits) != f.needleMoreUnits))) {
          continue;
        }
        if (beforeLimit > 0) {
          const Record& r = records_[p.slot()];
          if (pointBound(r.lat, r.lon, f.origin) < beforeLimit) continue;
        }
        consider(p.slot());
      }
      continue;
    }
    for (int q = 0; q < 4; ++q) {
      const auto c = static_cast<std::size_t>(node.child + q);
      if (useful(nodes[c])) push(c, Tree::quarterOf(e.rect, q));
    }
  }
  // A heap is not in order, so the result is sorted before it is appended.
  std::sort(best.begin(), best.end(), less);
  out.insert(out.end(), best.begin(), best.end());
}

// Needs a county in the filter, since the lists are per county. Without a town it reads the
// county's own list.
void StoreIndex::byName(const Filter& f, const std::optional<StoreKeyset>& after, std::size_t need,
                        std::vector<Candidate>& out) const {
  const auto it = nameLists_.find(townKey(*f.county, f.town.value_or(0xFFFFFFFFu)));
  if (it == nameLists_.end()) return;
  const auto& chunks = it->second->chunks;
  // (name, key) of `slot` after the keyset.
  auto isAfter = [&](std::uint32_t slot) {
    const auto n = name(slot);
    if (n != after->name) return n > after->name;
    return key(slot) > after->key;
  };
  std::size_t c = 0, i = 0;
  if (after) {
    // Two binary searches, first for the chunk and then within it, lead to the first store after
    // the keyset. This works because the list is in the order isAfter compares by.
    c = static_cast<std::size_t>(
        std::partition_point(chunks.begin(), chunks.end(),
                             [&](const NameList::Chunk& k) { return !isAfter(k.slots.back()); }) -
        chunks.begin());
    if (c < chunks.size()) {
      const auto& slots = chunks[c].slots;
      i = static_cast<std::size_t>(
          std::partition_point(slots.begin(), slots.end(),
                               [&](std::uint32_t s) { return !isAfter(s); }) -
          slots.begin());
    }
  }
  // The start within a chunk applies to the first one only; later chunks begin at 0.
  for (; c < chunks.size() && out.size() < need; ++c, i = 0) {
    if (!f.anyType && !(chunks[c].types & f.typeMask)) continue;
    const auto& slots = chunks[c].slots;
    for (; i < slots.size() && out.size() < need; ++i) {
      if (accepts(f, slots[i])) out.push_back({0, slots[i]});
    }
  }
}

// Collects matches in the order of ids, so the caller has to sort them. Slot 0 is never listed and
// drops out in accepts.
void StoreIndex::everyMatch(const Filter& f, std::vector<Candidate>& out) const {
  for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
    if (accepts(f, slot)) out.push_back({0, slot});
  }
}

namespace {

// The order of a list and its keyset, over candidates that carry their distance.
struct ListOrder {
  StoreOrder order;

  // Negative when a comes first, 0 when equal, positive after.
  template <typename A, typename B>
  int compare(const A& a, const B& b) const {
    auto three = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (order) {
      case StoreOrder::RatingThenDistance:
        // Negated so that higher scores come first: 5 against 4 compares -5 with -4 and gives -1.
        if (int c = three(-a.score, -b.score)) return c;
        [[fallthrough]];
      case StoreOrder::Distance:
        if (int c = three(a.distance, b.distance)) return c;
        break;
      case StoreOrder::Name:
        if (int c = three(a.name, b.name)) return c;
        break;
    }
    // The key settles what is still equal, which gives stores with distinct keys one fixed order
    // and the keyset one exact place in it.
    return three(a.key, b.key);
  }
};

struct SortKey {
  std::int64_t score;
  std::int64_t distance;
  std::string_view name;
  std::string_view key;
};

}  // namespace

struct StoreIndex::SearchPlan {
  PieceRange pieces;                  // the rarest piece of the needle (or its unit's range)
  std::optional<std::int64_t> total;  // known without reading the pieces
  bool byPieces = false;              // reads the stores with `pieces` rather than walking
  bool empty = false;                 // no name holds the needle
};

// Shared by pieceRange and search, so that both come to the same range while the index and the
// cached totals stay the same. The filter must have a needle.
StoreIndex::SearchPlan StoreIndex::planSearch(const Filter& f, const StoreQuery& query,
                                              const std::string& cacheKey) const {
  SearchPlan plan;
  const std::size_t need = static_cast<std::size_t>(std::max(query.limit, 0)) + 1;
  const auto units = unitCodes(*f.needle);
  std::int64_t estimate = 0;
  auto countOfPiece = [&](std::uint64_t p) -> std::int64_t {
    auto it = pieceCounts_.find(p);
    return it == pieceCounts_.end() ? 0 : it->second;
  };
  if (units.size() == 1) {
    plan.pieces = {firstPieceOf(units[0]), lastPieceOf(units[0])};
    auto it = unitCounts_.find(units[0]);
    estimate = it == unitCounts_.end() ? 0 : it->second;
  } else {
    // A name with the needle has each pair of neighbouring units in it, so the rarest pair leaves
    // the fewest stores to read: if ab occurs 40 times and bc 3 times, abc is looked up by bc.
    estimate = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
      const auto p = namePiece(units[i], units[i + 1]);
      if (const auto n = countOfPiece(p); n < estimate) {
        estimate = n;
        plan.pieces = {p, p};
      }
    }
  }
  if (estimate == 0) {
    plan.empty = true;
    return plan;
  }
  const bool onlyName = !f.county && !f.town && f.anyType;
  // With no other filter the count of the one unit or pair is the number of matches. For a pair
  // this needs namePieces to give a piece once per name.
  if (onlyName && units.size() <= 2) plan.total = estimate;
  if (!plan.total) {
    std::lock_guard lock(totalsMutex_);
    if (auto it = totals_.find(cacheKey);
        it != totals_.end() && it->second.first == namesVersion_) {
      plan.total = it->second.second;
    }
  }
  // Looking up the piece reads `estimate` ids, each costing about four stores the tree visits;
  // the tree finds `need` matches among about need * size / total stores.
  const auto& total = plan.total;
  // Without a known total the matches must be read to count them, and the tree cannot give the
  // order of names. With 100000 stores, need 21 and a total and estimate of 5000, 20000 exceeds
  // 420 and the tree is walked; with 50 for both, 200 is below 42000 and the piece is read. The
  // test for 0 guards the division.
  plan.byPieces =
      !total || query.order == StoreOrder::Name || *total == 0 ||
      static_cast<double>(estimate) * 4 <=
          static_cast<double>(need) * static_cast<double>(listed_) / static_cast<double>(*total);
  return plan;
}

// Leaves out order, keyset and limit, which do not change the total, so the pages of a list share
// one cache entry. The largest 32-bit number stands for no county or town.
std::string StoreIndex::totalsKey(const Filter& f, const StoreQuery& query) {
  std::string key = *f.needle + '\x1f' + std::to_string(f.county.value_or(~0u)) + '\x1f' +
                    std::to_string(f.town.value_or(~0u)) + '\x1f';
  for (const auto& type : query.types)
    key += type + '\x1e';
  return key;
}

// Names the pieces that search would ask its reader for, or nothing when it would not ask at all.
std::optional<StoreIndex::PieceRange> StoreIndex::pieceRange(const StoreQuery& query) const {
  const auto f = filterOf(query);
  if (!f || !f->needle) return std::nullopt;
  const SearchPlan plan = planSearch(*f, query, totalsKey(*f, query));
  if (plan.empty || !plan.byPieces) return std::nullopt;
  return plan.pieces;
}

// Fills in the total and up to `need` candidates in list order. It either walks the tree, which
// needs the total known beforehand, or collects all matches, counts them and sorts out the page.
void StoreIndex::search(const Filter& f, const StoreQuery& query, const PieceReader& pieces,
                        Page<StoreRow>& page, std::vector<Candidate>& out) const {
  const std::size_t need = static_cast<std::size_t>(std::max(query.limit, 0)) + 1;
  const std::string cacheKey = totalsKey(f, query);
  const SearchPlan plan = planSearch(f, query, cacheKey);
  if (plan.empty) return;
  const auto& total = plan.total;
  const bool byPieces = plan.byPieces;
  if (!byPieces) {
    page.total = *total;
    if (query.order == StoreOrder::Distance) {
      nearest(f, -1, query.after, need, out);
    } else {
      // Each score is a list of its own by distance, from the highest down. With a keyset at score
      // 4, score 5 is skipped, 4 continues after the keyset, and 3 and below start from their
      // nearest store.
      for (int score = kScores - 1; score >= 0 && out.size() < need; --score) {
        if (query.after && score > query.after->score) continue;
        nearest(f, score, query.after && score == query.after->score ? query.after : std::nullopt,
                need - out.size(), out);
      }
    }
    return;
  }
  std::vector<Candidate> matched;
  auto consider = [&](std::uint32_t slot) {
    if (!accepts(f, slot)) return;
    const Record& r = records_[slot];
    matched.push_back({query.order == StoreOrder::Name
                           ? 0
                           : distanceMetres(r.lat, r.lon, f.origin.lat, f.origin.lon),
                       slot});
  };
  std::vector<std::int64_t> ids;
  // The reader must give every store with these pieces; surplus ids are dropped by accepts. When
  // it returns false, all records are scanned instead.
  if (pieces(plan.pieces.first, plan.pieces.last, ids)) {
    std::sort(ids.begin(), ids.end());
    // A range of pieces can give the same store several times, which would count it twice in the
    // total.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (auto id : ids) {
      // Ids from the reader may lie outside the records, so they are checked before being narrowed
      // to a slot.
      if (id > 0 && id < static_cast<std::int64_t>(records_.size()))
        consider(static_cast<std::uint32_t>(id));
    }
  } else {
    for (std::uint32_t slot = 0; slot < records_.size(); ++slot)
      consider(slot);
  }
  // Taken before the keyset drops earlier stores, since the total covers the whole list and not
  // just the rest of it.
  page.total = static_cast<std::int64_t>(matched.size());
  if (!total) {
    std::lock_guard lock(totalsMutex_);
    // Emptying the whole cache keeps it at 513 entries or fewer without tracking their use.
    if (totals_.size() > 512) totals_.clear();
    totals_[cacheKey] = {namesVersion_, page.total};
  }
  auto sortKey = [&](const Candidate& c) {
    return SortKey{records_[c.slot].score, c.distance, name(c.slot), key(c.slot)};
  };
  ListOrder order{query.order};
  if (query.after) {
    const SortKey k{query.after->score, query.after->distance, query.after->name, query.after->key};
    std::erase_if(matched, [&](const Candidate& c) { return order.compare(sortKey(c), k) <= 0; });
  }
  const auto take = std::min(need, matched.size());
  // Only the first `take` need to be in order, which costs less than sorting all matches.
  std::partial_sort(matched.begin(), matched.begin() + static_cast<std::ptrdiff_t>(take),
                    matched.end(), [&](const Candidate& a, const Candidate& b) {
                      return order.compare(sortKey(a), sortKey(b)) < 0;
                    });
  out.assign(matched.begin(), matched.begin() + static_cast<std::ptrdiff_t>(take));
}

Page<StoreRow> StoreIndex::find(const StoreQuery& query, const PieceReader& pieces) const {
  Page<StoreRow> page;
  const auto f = filterOf(query);
  if (!f) return page;
  // Asks for one row more than the limit: with a limit of 20, a 21st candidate shows that more
  // follow and is not returned. A negative limit counts as 0.
  const std::size_t need = static_cast<std::size_t>(std::max(query.limit, 0)) + 1;
  std::vector<Candidate> out;
  if (f->needle) {
    search(*f, query, pieces, page, out);
  } else {
    page.total = countOf(*f);
    switch (query.order) {
      case StoreOrder::Distance:
        nearest(*f, -1, query.after, need, out);
        break;
      case StoreOrder::RatingThenDistance:
        for (int score = kScores - 1; score >= 0 && out.size() < need; --score) {
          if (query.after && score > query.after->score) continue;
          nearest(*f, score,
                  query.after && score == query.after->score ? query.after : std::nullopt,
                  need - out.size(), out);
        }
        break;
      case StoreOrder::Name:
        // The lists by name are kept per county, so without one all matches are collected, those
        // up to the keyset dropped and the rest sorted.
        if (f->county) {
          byName(*f, query.after, need, out);
        } else {
          everyMatch(*f, out);
          ListOrder order{StoreOrder::Name};
          auto sortKey = [&](const Candidate& c) {
            return SortKey{0, 0, name(c.slot), key(c.slot)};
          };
          if (query.after) {
            const SortKey k{0, 0, query.after->name, query.after->key};
            std::erase_if(out,
                          [&](const Candidate& c) { return order.compare(sortKey(c), k) <= 0; });
          }
          std::sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
            return order.compare(sortKey(a), sortKey(b)) < 0;
          });
          if (out.size() > need) out.resize(need);
        }
        break;
    }
  }
  const std::size_t limit = static_cast<std::size_t>(std::max(query.limit, 0));
  page.more = out.size() > limit;
  for (std::size_t i = 0; i < std::min(limit, out.size()); ++i)
    page.rows.push_back(rowOf(out[i].slot, out[i].distance));
  return page;
}

// Throws std::logic_error at the first mismatch and changes nothing. The records are taken as the
// truth, and what can be derived from them is computed again, so the cost grows with the whole
// index.
void StoreIndex::checkInvariants() const {
  auto fail = [](const std::string& what) { throw std::logic_error("store index: " + what); };
  // Records: the listed ones, their texts and what they derive from them.
  std::size_t listed = 0;
  std::unordered_map<std::uint64_t, std::uint32_t> pieces;
  std::unordered_map<std::uint32_t, std::uint32_t> units;
  Counts expected;
  for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
    const Record& r = records_[slot];
    const std::string at = "store " + std::to_string(slot);
    if (!(r.flags & kListed)) {
      if (r.flags != 0 || videos_.count(slot) || wide_.count(slot)) fail(at + " unlisted but set");
      continue;
    }
    ++listed;
    if (slot == 0) fail("store 0 listed");
    if (r.county >= counties_.size() || r.town >= towns_.size() || r.typeSet >= typeSets_.size()) {
      fail(at + " names an unknown county, town or set of types");
    }
    if (r.score >= kScores) fail(at + " score out of range");
    if (((r.flags & kVideos) != 0) != (videos_.count(slot) > 0)) fail(at + " videos flag");
    if (((r.flags & kWide) != 0) != (wide_.count(slot) > 0)) fail(at + " wide flag");
    // The flag must be the opposite of insideTree, so equality is the error.
    if (((r.flags & kOutside) != 0) == insideTree(r.lat, r.lon)) fail(at + " outside flag");
    const std::string_view folded = foldedName(slot);
    if (r.units != unitBits(folded)) fail(at + " unit bits");
    if (key(slot).empty()) fail(at + " without a key");
    for (auto piece : namePieces(folded))
      ++pieces[piece];
    auto codes = unitCodes(folded);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (auto code : codes)
      ++units[code];
    const auto& typeIds = typeSets_[r.typeSet].ids;
    Counts::add(expected.all, typeIds, r.typeSet, 1);
    Counts::add(expected.county[r.county], typeIds, r.typeSet, 1);
    Counts::add(expected.town[townKey(r.county, r.town)], typeIds, r.typeSet, 1);
  }
  if (listed != listed_)
    fail("listed count " + std::to_string(listed_) + " of " + std::to_string(listed) +
         " listed records");

  // Counts per area, type and set of types.
  auto sameArea = [&](const Counts::Area& a, const Counts::Area& b, const std::string& what) {
    if (a.all != b.all || a.byType != b.byType || a.byTypeSet != b.byTypeSet) {
      fail("counts of " + what + " differ from the records");
    }
  };
  sameArea(counts_->all, expected.all, "every store");
  auto sameAreas = [&](const auto& have, const auto& want, const std::string& what) {
    for (const auto& [k, area] : have) {
      const auto it = want.find(k);
      // An area that lost its last store may stay behind with a count of 0, so only a count
      // without stores is wrong.
      if (it == want.end() ? area.all != 0 : false) fail("counts of an empty " + what);
      if (it != want.end()) sameArea(area, it->second, what + " " + std::to_string(k));
    }
    for (const auto& [k, area] : want) {
      if (!have.count(k)) fail("no counts for " + what + " " + std::to_string(k));
    }
  };
  sameAreas(counts_->county, expected.county, "county");
  sameAreas(counts_->town, expected.town, "town");

  // Name pieces and units.
  if (pieces != pieceCounts_) fail("name piece counts differ from the names");
  if (units != unitCounts_) fail("name unit counts differ from the names");

  // The tree: counts, summaries and the rectangles its stores lie in.
  std::vector<char> seen(records_.size(), 0);
  const auto& nodes = tree_->nodes;
  std::function<void(std::size_t, const Rect&, int)> visit = [&](std::size_t n, const Rect& rect,
                                                                 int depth) {
    const std::string at = "node " + std::to_string(n);
    if (n >= nodes.size()) fail(at + " out of range");
    const auto& node = nodes[n];
    Tree::Summary below;
    std::uint32_t count = 0;
    if (node.child >= 0) {
      if (!node.points.empty()) fail(at + " has children and stores");
      if (depth >= kMaxDepth) fail(at + " too deep");
      for (int q = 0; q < 4; ++q) {
        const auto c = static_cast<std::size_t>(node.child + q);
        // A split appends the children after their parent, so a child's index is the larger one.
        // This also keeps the recursion from running in a circle.
        if (c <= n || c >= nodes.size()) fail(at + " child out of range");
        visit(c, Tree::quarterOf(rect, q), depth + 1);
        count += nodes[c].count;
        below.add(nodes[c].below);
      }
    } else {
      for (const auto& p : node.points) {
        const auto slot = p.slot();
        if (slot >= records_.size()) fail(at + " holds an unknown store");
        const Record& r = records_[slot];
        const std::string where = at + " store " + std::to_string(slot);
        if (!(r.flags & kListed) || (r.flags & kOutside)) fail(where + " not in the tree");
        if (seen[slot]++) fail(where + " twice in the tree");
        // Both edges are allowed, because a store on a middle line belongs to the upper quarter
        // and the poles and the 180th meridian to the outermost nodes.
        if (r.lat < rect.latLo || r.lat > rect.latHi || r.lon < rect.lonLo || r.lon > rect.lonHi) {
          fail(where + " outside its node");
        }
        if (p.score() != r.score || p.typeSet != r.typeSet || p.units != r.units ||
            p.moreUnits != moreUnitBits(foldedName(slot))) {
          fail(where + " differs from its record");
        }
        below.add(Tree::summaryOf(r, typeSets_));
        ++count;
      }
    }
    if (node.count != count)
      fail(at + " counts " + std::to_string(node.count) + " of " + std::to_string(count));
    const auto& b = node.below;
    bool same = b.counties == below.counties && b.scores == below.scores;
    for (int i = 0; i < kScores; ++i)
      same = same && b.types[i] == below.types[i];
    if (!same) fail(at + " summary differs from its stores");
  };
  visit(0, Tree::kEarth, 0);
  for (auto slot : tree_->outside) {
    if (slot >= records_.size() || !(records_[slot].flags & kOutside)) {
      fail("store " + std::to_string(slot) + " outside the tree without the flag");
    }
    // Shares `seen` with the tree, so a store both in a leaf and in this list is found too.
    if (seen[slot]++) fail("store " + std::to_string(slot) + " twice outside the tree");
  }
  for (std::uint32_t slot = 0; slot < records_.size(); ++slot) {
    if ((records_[slot].flags & kListed) && !seen[slot]) {
      fail("store " + std::to_string(slot) + " missing from the tree");
    }
  }

  // The lists by name: in order, in the right area, with the types of their chunks.
  std::size_t inCountyLists = 0;
  for (const auto& [k, list] : nameLists_) {
    const auto county = static_cast<std::uint32_t>(k >> 32);
    const auto town = static_cast<std::uint32_t>(k & 0xFFFFFFFFu);
    std::optional<std::uint32_t> previous;
    for (const auto& chunk : list->chunks) {
      if (chunk.slots.empty()) fail("an empty chunk in a list by name");
      std::uint64_t types = 0;
      for (auto slot : chunk.slots) {
        if (slot >= records_.size() || !(records_[slot].flags & kListed)) {
          fail("an unlisted store in a list by name");
        }
        const Record& r = records_[slot];
        if (r.county != county || (town != 0xFFFFFFFFu && r.town != town)) {
          fail("store " + std::to_string(slot) + " in another area's list by name");
        }
        // The order must be strict, which also rules out the same store twice in a row or two
        // stores equal in name and key.
        if (previous && !nameBefore(*previous, slot)) fail("a list by name out of order");
        previous = slot;
        types |= typeSets_[r.typeSet].mask;
      }
      if (chunk.types != types) fail("a chunk's types differ from its stores");
    }
    if (town == 0xFFFFFFFFu) {
      std::size_t n = 0;
      for (const auto& chunk : list->chunks)
        n += chunk.slots.size();
      const auto it = expected.county.find(county);
      if (n != (it == expected.county.end() ? 0 : it->second.all)) {
        fail("county " + std::to_string(county) + "'s list by name misses stores");
      }
      inCountyLists += n;
    }
  }
  // The loop above sees only lists that exist; this sum also shows a county whose list is absent
  // altogether.
  if (inCountyLists != listed) fail("the lists by name do not hold every store");
}

}  // namespace qinghe::server
