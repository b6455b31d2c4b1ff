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
# and, for DNS:localhost, with signatures outside what the client accepts (RSA PKCS#1 or PSS and
# ECDSA, each with SHA-256/384/512), some issued by an intermediate authority (its certificate
# follows the server's in the .pem; it is issued by the authority with SHA-256 unless said):
#   weak-rsa-sha224          signed with RSA and SHA-224
#   weak-pss-sha1            signed with RSA-PSS whose parameters leave the hash at SHA-1
#   weak-pss-mgf1-sha1       signed with RSA-PSS and SHA-256, its mask made with SHA-1
#   weak-oiw-sha             signed with SHA-1 under the old OIW identifier of RSA with SHA
#                            (1.3.14.3.2.15)
#   weak-oiw-md4, -md4-2     signed with MD4 under the OIW identifiers 1.3.14.3.2.2 and .4
#   weak-pss-rsa1024         with a 1024-bit RSA-PSS key
#   weak-dsa                 issued with SHA-256 by an intermediate with a 2048-bit DSA key
#   weak-intermediate        issued with SHA-256 by an intermediate that the authority signed
#                            as weak-oiw-sha is signed
#   pss-sha256               signed with RSA-PSS and SHA-256: accepted
#   ecdsa-p256               issued with ECDSA and SHA-256 by an intermediate with a P-256 key:
#                            accepted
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
rm -rf issued crl index.txt* serial* crlnumber* ./*.pem ./*.key ./*.csr ./*.ext ./*.params ca.der ca.cnf
mkdir issued

key() { openssl genrsa -out "$1" 2048 2>/dev/null; }

# A fresh authority per set, with a name that says what it is (tests/e2e/trust_ca.cpp finds the
# ones left behind by it). Its key, and those of its intermediates (NAME-ca), are deleted once the
# set is issued: trusted somewhere, it can then vouch for nothing more.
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

# The key of a server certificate plays no part in these unless said: they share the good one's.
leaf() {  # NAME ISSUER [openssl x509 signing options...]
  local name=$1 issuer=$2
  shift 2
  [ -f "$name.key" ] || cp localhost.key "$name.key"
  openssl req -new -key "$name.key" -subj "/CN=localhost" -out "$name.csr"
  printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n' \
    >"$name.ext"
  openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -set_serial "0x$(cat serial)" -days 30 \
    -extfile "$name.ext" -out "$name.pem" "$@" 2>/dev/null
  echo "1$(openssl rand -hex 8 | cut -c2-)" >serial
  [ "$issuer" = ca ] || cat "$issuer.pem" >>"$name.pem"
}
intermediate() {  # NAME (its key NAME.key made before) [openssl ca signing options...]
  local name=$1
  shift
  openssl req -new -key "$name.key" -subj "/CN=Throw-away intermediate $name $id" -out "$name.csr"
  printf 'basicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n' >"$name.ext"
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$name.csr" -out "$name.pem" \
    -extfile "$name.ext" -days 30 "$@" 2>/dev/null
}
# renamed NAME OID HASH: NAME, issued by the authority, signed anew with HASH (sha1 or md4) and
# PKCS #1 v1.5 under the signature identifier OID, which openssl does not sign with.
renamed() {
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
  python3 - "$1.der" "$2" "$3" <<'PY'
import subprocess, sys

path, oid, hash_name = sys.argv[1:4]
HASH_OIDS = {"sha1": "1.3.14.3.2.26", "md4": "1.2.840.113549.2.4"}


def tlv(tag, content):
    n = len(content)
    size = (n.bit_length() + 7) // 8
    return bytes([tag]) + (bytes([n]) if n < 0x80 else bytes([0x80 | size]) + n.to_bytes(size, "big")) + content


def elements(data):  # (whole element, content) of each element in data
    i = 0
    while i < len(data):
        n, header = data[i + 1], 2
        if n & 0x80:
            header += n & 0x7F
            n = int.from_bytes(data[i + 2:i + header], "big")
        yield data[i:i + header + n], data[i + header:i + header + n]
        i += header + n


def oid_der(dotted):
    numbers = [int(x) for x in dotted.split(".")]
    content = b""
    for v in [numbers[0] * 40 + numbers[1]] + numbers[2:]:
        groups = [v & 0x7F]
        while v > 0x7F:
            v >>= 7
            groups.insert(0, 0x80 | (v & 0x7F))
        content += bytes(groups)
    return tlv(6, content)


def run(args, data):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


(_, certificate), = elements(open(path, "rb").read())
fields = [whole for whole, _ in elements(next(elements(certificate))[1])]
algorithm = tlv(0x30, oid_der(oid) + b"\x05\x00")
fields[2 if fields[0][0] == 0xA0 else 1] = algorithm  # after the version and the serial number
tbs = tlv(0x30, b"".join(fields))
providers = ["-provider", "legacy", "-provider", "default"] if hash_name == "md4" else []
digest = run(["openssl", "dgst", "-" + hash_name, "-binary"] + providers, tbs)
digest_info = tlv(0x30, tlv(0x30, oid_der(HASH_OIDS[hash_name]) + b"\x05\x00") + tlv(4, digest))
signature = run(["openssl", "pkeyutl", "-sign", "-inkey", "ca.key", "-pkeyopt", "rsa_padding_mode:pkcs1"], digest_info)
open(path, "wb").write(tlv(0x30, tbs + algorithm + tlv(3, b"\0" + signature)))
PY
  openssl x509 -inform DER -in "$1.der" -out "$1.pem"
  rm "$1.der"
}
pss=(-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest)
leaf weak-rsa-sha224 ca -sha224
leaf weak-pss-sha1 ca -sha1 "${pss[@]}"
leaf weak-pss-mgf1-sha1 ca -sha256 "${pss[@]}" -sigopt rsa_mgf1_md:sha1
leaf pss-sha256 ca -sha256 "${pss[@]}"
for old in sha:1.3.14.3.2.15:sha1 md4:1.3.14.3.2.2:md4 md4-2:1.3.14.3.2.4:md4; do
  IFS=: read -r name oid hash <<<"$old"
  leaf "weak-oiw-$name" ca
  renamed "weak-oiw-$name" "$oid" "$hash"
done
openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024 -out weak-pss-rsa1024.key 2>/dev/null
leaf weak-pss-rsa1024 ca -sha256
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa.params 2>/dev/null
openssl genpkey -paramfile dsa.params -out dsa-ca.key 2>/dev/null
intermediate dsa-ca
leaf weak-dsa dsa-ca -sha256
key oiw-sha-ca.key
intermediate oiw-sha-ca
renamed oiw-sha-ca 1.3.14.3.2.15 sha1
leaf weak-intermediate oiw-sha-ca -sha256
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256-ca.key
intermediate p256-ca
leaf ecdsa-p256 p256-ca -sha256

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

rm -f ca.key ./*-ca.key
# nginx's workers read the keys after dropping to an unprivileged user when started as root.
chmod 644 ./*.pem ./*.key ca.der
