#!/usr/bin/env bash
# nginx_tls_test.sh QINGHE_SERVER: tools/nginx/qinghe-tls.conf in front of a real qinghe-server
# with demo data, nginx as an unprivileged user on free ports of its own with a self-signed
# certificate; /app/, /v1/ and /admin/ are fetched through it over HTTP/2. Exit 77 (skipped)
# without nginx, openssl or curl.
set -euo pipefail
server=$1
here=$(cd "$(dirname "$0")" && pwd)
conf_source="$here/../../tools/nginx/qinghe-tls.conf"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
for tool in "$nginx" openssl curl python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2> /dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- nginx error log"
  cat "$work/error.log" 2> /dev/null || true
  exit 1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The certificate of "localhost", and the web app's files.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
mkdir -p "$work/web"
echo '<!doctype html><title>青禾坊 web test</title>' > "$work/web/index.html"

# The server with demo data and an operator, behind the proxy.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
password=$("$server" admin add-operator tester --data "$work/data" | sed -n 's/.*one-time password: //p')
[ -n "$password" ] || fail "no one-time password from add-operator"
"$server" serve --port 0 --data "$work/data" --web-dir "$work/web" --seed-demo-if-empty \
  --behind-proxy --quiet > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/server.out" && break
  sleep 0.1
done
server_port=$(grep -oE 'listening on http://127.0.0.1:[0-9]+' "$work/server.out" | grep -oE '[0-9]+$') ||
  fail "the server did not start: $(cat "$work/server.out")"

https_port=$(free_port)
http_port=$(free_port)
# The allow-list of the operators' addresses holds 127.0.0.1 (the test's) or not.
make_conf() {
  local allow=$1
  sed -e "s|listen 443 ssl http2;|listen 127.0.0.1:$https_port ssl http2;|" \
    -e "s|listen 80;|listen 127.0.0.1:$http_port;|" \
    -e '/listen \[::\]/d' \
    -e "s|server 127.0.0.1:8818;|server 127.0.0.1:$server_port;|" \
    -e "s|server_name qinghe.example;|server_name localhost;|" \
    -e "s|ssl_certificate .*|ssl_certificate $work/cert.pem;|" \
    -e "s|ssl_certificate_key .*|ssl_certificate_key $work/key.pem;|" \
    -e "s|allow 127.0.0.1;|$allow|" \
    "$conf_source" > "$work/qinghe-tls.conf"
}
make_conf "allow 127.0.0.1;"
grep -q "listen 127.0.0.1:$https_port ssl http2" "$work/qinghe-tls.conf" || fail "the listen line moved"
cat > "$work/nginx.conf" << CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/client_body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  include $work/qinghe-tls.conf;
}
CONF

# nginx never runs as root here: as root, the test hands it to nobody.
run_nginx=("$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log")
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$work"
  run_nginx=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run_nginx[@]}")
fi
"${run_nginx[@]}" || fail "nginx did not start"
for _ in $(seq 50); do
  [ -s "$work/nginx.pid" ] && break
  sleep 0.1
done

base="https://localhost:$https_port"
fetch() {
  curl -sS --http2 --cacert "$work/cert.pem" --resolve "localhost:$https_port:127.0.0.1" \
    -o "$work/body" -D "$work/headers" -w '%{http_code} %{http_version}' "$@"
}
header() {
  grep -i "^$1:" "$work/headers" | head -1 | cut -d: -f2- | tr -d '\r' | sed 's/^ //'
}

# The web app, over TLS and HTTP/2.
got=$(fetch "$base/app/")
[ "$got" = "200 2" ] || fail "/app/ answered '$got'"
grep -q "青禾坊 web test" "$work/body" || fail "/app/ is not the web app's index.html"
[ -n "$(header strict-transport-security)" ] || fail "no Strict-Transport-Security"

# The API with the demo data, its JSON gzipped by nginx.
got=$(fetch "$base/v1/meal/test/city?User=nginx-test" -H 'Accept-Encoding: gzip')
[ "$got" = "200 2" ] || fail "/v1/meal/test/city answered '$got': $(cat "$work/body")"
[ "$(header content-encoding)" = gzip ] || fail "/v1/ JSON was not gzipped"
gunzip -c "$work/body" | grep -q '高雄市' || fail "/v1/ has no demo data"
got=$(fetch "$base/v1/version")
[ "$got" = "200 2" ] || fail "/v1/version answered '$got'"

# The console: its sign-in over the proxy gets a Secure cookie (X-Forwarded-Proto) and passes the
# same-origin check (X-Forwarded-Host).
got=$(fetch "$base/admin/")
[ "$got" = "303 2" ] || fail "/admin/ answered '$got'"
[ "$(header location)" = /admin/login ] || fail "/admin/ sent to '$(header location)'"
got=$(fetch "$base/admin/login" -H "Origin: $base" --data-urlencode name=tester \
  --data-urlencode "password=$password")
case "$got" in 2* | 3*) ;; *) fail "the sign-in answered '$got': $(cat "$work/body")" ;; esac
header set-cookie | grep -q 'qh_console=.*Secure' || fail "the console cookie is not Secure"
got=$(fetch "$base/admin/login" -H "Origin: https://elsewhere.example" -d name=tester -d password=x)
[ "${got%% *}" = 403 ] || fail "a sign-in from another origin answered '$got'"

# Plain HTTP sends the browser to HTTPS.
got=$(curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http_port/app/?a=1" -H 'Host: localhost')
[ "$got" = "301 https://localhost/app/?a=1" ] || fail "plain HTTP answered '$got'"

# Without 127.0.0.1 on the allow-list the console and /metrics are refused; the rest is not.
make_conf ""
kill -HUP "$(cat "$work/nginx.pid")"
# The old workers finish what they hold after the reload and may still take a connection or two:
# wait for ten refusals in a row.
refusals=0
for _ in $(seq 100); do
  if [ "$(fetch "$base/admin")" = "403 2" ]; then
    refusals=$((refusals + 1))
    [ "$refusals" -ge 10 ] && break
  else
    refusals=0
    sleep 0.1
  fi
done
for path in /admin/login /admin/ /admin /metrics /metrics/x; do
  got=$(fetch "$base$path")
  [ "${got%% *}" = 403 ] || fail "$path answered '$got' from an address off the allow-list"
done
got=$(fetch "$base/v1/version")
[ "$got" = "200 2" ] || fail "/v1/version answered '$got' after the reload"
echo "nginx in front of qinghe-server: TLS, HTTP/2, gzip, forwarded headers and the allow-list work"
