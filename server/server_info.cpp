// Placeholder until the server lands.
namespace qinghe::server {
int serverInfo() { return 0; }
}  // namespace qinghe::server
