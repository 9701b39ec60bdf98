/*
 * Packs and unpacks gzip data in memory with zlib. Packing is one call into a buffer sized
 * beforehand; unpacking grows its result chunk by chunk, because the size is unknown and must stay
 * within a limit.
 */
#include "server/http/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace qinghe::server {
namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header

// zlib declares its input pointer without const but does not write through it.
Bytef* bytesOf(std::string_view data) {
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

}  // namespace

std::string gzipped(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  // deflateBound gives room for the worst case, so a single Z_FINISH call can complete; the string
  // is cut to the real length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = bytesOf(data);
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

std::optional<std::string> gunzipped(std::string_view compressed, std::size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return std::nullopt;
  z.next_in = bytesOf(compressed);
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[64 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, sizeof chunk - z.avail_out);
    // Checked after each chunk, so the result passes the limit by at most 64 KiB before work
    // stops. With a limit of 100000 it ends at the second full chunk, at 131072 bytes.
    if (out.size() > limit) break;
    // A full chunk may mean more output is pending, so used-up input proves a cut only when the
    // chunk has room left.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // cut short
  }
  // Bytes left after the end of the stream, a second gzip member included, also make the input
  // invalid.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && out.size() <= limit;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace qinghe::server
