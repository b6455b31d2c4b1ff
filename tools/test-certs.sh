#!/usr/bin/env bash
# Makes a throw-away certificate authority and the server certificates that the HTTPS tests and
# the demo serve, all with openssl, into DIR (nothing outside it changes):
#   ca.pem, ca.der           the authority (its key is gone); trusted only where a test or the
#                            demo adds it. It signs itself with SHA-1, as many long-lived roots do:
#                            a root's own signature is not what a weak signature refers to
#   localhost.pem/.key       issued by it for DNS:localhost: the good one
#   other-name.pem/.key      issued by it for DNS:other.invalid: a name that is not the server's
#   expired.pem/.key         issued by it for DNS:localhost, valid only in 2020
#   self-signed.pem/.key     for DNS:localhost, signed by its own key
#   weak-md5, weak-sha1      issued by it for DNS:localhost, signed with MD5 or SHA-1
#   weak-rsa1024             issued by it for DNS:localhost, with a 1024-bit RSA key
# With CRL_BASE_URL (for example http://127.0.0.1:8087/crl/), where DIR/crl/ is to be served, also:
#   revoked.pem/.key         issued for DNS:localhost, and revoked in the authority's revocation
#                            list crl/<id>.crl, which it names at CRL_BASE_URL<id>.crl
#   no-crl-server.pem/.key   issued for DNS:localhost, naming a revocation list on a port of
#                            127.0.0.1 where nothing listens
# <id> is new with each authority, so that no cached list of an earlier one is taken for its.
# Usage: test-certs.sh DIR [CRL_BASE_URL]   (a new authority and set each time)
set -euo pipefail
dir=$1 crl_base=${2:-}
mkdir -p "$dir"
cd "$dir"
# An earlier set: only what this script writes is removed.
rm -rf issued crl index.txt* serial* crlnumber* ./*.pem ./*.key ./*.csr ./*.ext ca.der ca.cnf
mkdir issued

key() { openssl genrsa -out "$1" 2048 2>/dev/null; }

# A fresh authority per set, with a name that says what it is (tests/e2e/trust_ca.cpp finds the
# ones left behind by it). Its key is deleted once the set is issued: trusted somewhere, it can
# then vouch for nothing more.
id="$(date +%s)-$$"
key ca.key
openssl req -x509 -new -key ca.key -sha1 -days 30 -subj "/CN=Throw-away test CA $id" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem
openssl x509 -in ca.pem -outform DER -out ca.der

cat >ca.cnf <<'CNF'
[ca]
default_ca = throwaway
[throwaway]
dir = .
database = ./index.txt
new_certs_dir = ./issued
serial = ./serial
crlnumber = ./crlnumber
default_md = sha256
default_crl_days = 30
policy = any_name
copy_extensions = none
unique_subject = no
email_in_dn = no
[any_name]
commonName = supplied
CNF
: >index.txt
# Random serial numbers, as real authorities give them: wine keeps the revocation status it found
# for a serial number across processes, whatever authority issued it.
echo "1$(openssl rand -hex 8 | cut -c2-)" >serial
echo 01 >crlnumber

# issue NAME DNS-NAME CRL-URL|"" [openssl ca date options...]
issue() {
  local name=$1 dns=$2 crl=$3
  shift 3
  [ -f "$name.key" ] || key "$name.key"
  openssl req -new -key "$name.key" -subj "/CN=$dns" -out "$name.csr"
  printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n' \
    "$dns" >"$name.ext"
  [ -n "$crl" ] && printf 'crlDistributionPoints=URI:%s\n' "$crl" >>"$name.ext"
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$name.csr" -out "$name.pem" \
    -extfile "$name.ext" "$@" 2>/dev/null
}
issue localhost localhost "" -days 30
issue other-name other.invalid "" -days 30
issue expired localhost "" -startdate 20200101000000Z -enddate 20201231000000Z
issue weak-md5 localhost "" -days 30 -md md5
issue weak-sha1 localhost "" -days 30 -md sha1
openssl genrsa -out weak-rsa1024.key 1024 2>/dev/null
issue weak-rsa1024 localhost "" -days 30

if [ -n "$crl_base" ]; then
  issue revoked localhost "$crl_base$id.crl" -days 30
  # Port 1 of the loopback: nothing there answers, so the list cannot be had.
  issue no-crl-server localhost "http://127.0.0.1:1/$id.crl" -days 30
  openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -revoke revoked.pem 2>/dev/null
  mkdir crl
  openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -out crl.pem 2>/dev/null
  openssl crl -in crl.pem -outform DER -out "crl/$id.crl"
  chmod 755 crl
  chmod 644 "crl/$id.crl"
fi

key self-signed.key
openssl req -x509 -new -key self-signed.key -sha256 -days 30 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth" -out self-signed.pem

rm -f ca.key
# nginx's workers read the keys after dropping to an unprivileged user when started as root.
chmod 644 ./*.pem ./*.key ca.der
