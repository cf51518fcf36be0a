#!/usr/bin/env bash
# Makes, once, a local certificate authority and a certificate for 127.0.0.1 and
# localhost signed by it, for running pacted-localservice over HTTPS on this machine.
#
#   LocalService/dev-certificates.sh DIR
#
# Writes DIR/ca.pem (the authority the app is pointed at through its development
# setting; never installed as trusted), DIR/localhost.pem and DIR/localhost-key.pem.
# Private keys are 0600, DIR is 0700. Existing files are kept.
set -euo pipefail

dir="${1:?usage: dev-certificates.sh DIR}"
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"
umask 077

if [ ! -f ca.pem ] || [ ! -f ca-key.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -sha256 \
    -subj "/CN=Pacted local service CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca-key.pem -out ca.pem 2>/dev/null
fi

if [ ! -f localhost.pem ] || [ ! -f localhost-key.pem ]; then
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
    -keyout localhost-key.pem -out localhost.csr 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" > localhost.ext
  openssl x509 -req -in localhost.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial \
    -days 825 -sha256 -extfile localhost.ext -out localhost.pem 2>/dev/null
  rm -f localhost.csr localhost.ext
fi
chmod 600 ca-key.pem localhost-key.pem
chmod 644 ca.pem localhost.pem
echo "$dir"
