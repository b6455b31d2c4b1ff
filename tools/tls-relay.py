#!/usr/bin/env python3
"""TLS fronts for the tests: each relays the decrypted bytes of its connections to a plain
backend on 127.0.0.1 and back, so that a scripted server's answers reach a client through TLS
byte for byte, from a process of its own (the Windows tests run under wine and have no TLS server
of their own).

    tls-relay.py CERT_DIR PORT_FILE [--until-stdin-closes]

CERT_DIR holds the certificates that tools/test-certs.sh makes (NAME.pem and NAME.key). The relay
listens for orders on a free port of 127.0.0.1, which it writes to PORT_FILE once it listens. An
order is one line of key=value words:

    backend=PORT           where the decrypted bytes go (required)
    certificate=NAME       the certificate the front shows (localhost)
    ending=clean|cut|forged  once the backend has closed: TLS's closing message; only the TCP
                           connection dropped, as an attacker on the way could; or a record of
                           the attacker's making slipped in first (clean)
    versions=modern|1.3|old  TLS 1.2 and 1.3, only 1.3, or only 1.0 and 1.1 (modern)
    client-certificate=ask   asks the client for a certificate, and goes on without one

The relay answers with the front's port, or "error <reason>", and keeps the front until the order's
connection closes. Connections to a front are served one at a time, as they come. With
--until-stdin-closes the relay ends when its standard input does (its starter has gone).
"""
import os
import select
import socket
import ssl
import sys
import threading
import warnings


def context(cert_dir, order):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    # A test server is lax, so that the client's own checks are what refuses a weak certificate
    # or an old protocol.
    ctx.set_ciphers("ALL:@SECLEVEL=0")
    versions = order.get("versions", "modern")
    if versions == "modern":
        ctx.minimum_version, ctx.maximum_version = ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3
    elif versions == "1.3":
        ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_3
    elif versions == "old":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.minimum_version, ctx.maximum_version = ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1
    else:
        raise ValueError("unknown versions " + versions)
    if order.get("client-certificate") == "ask":
        ctx.verify_mode = ssl.CERT_OPTIONAL
        ctx.load_verify_locations(os.path.join(cert_dir, "ca.pem"))
    name = order.get("certificate", "localhost")
    if "/" in name or name.startswith("."):
        raise ValueError("bad certificate name")
    ctx.load_cert_chain(os.path.join(cert_dir, name + ".pem"), os.path.join(cert_dir, name + ".key"))
    return ctx


def relay(client, backend_port, ending):
    with socket.create_connection(("127.0.0.1", backend_port)) as backend:
        backend_open = True
        while backend_open:
            ready = [client] if client.pending() else select.select([client, backend], [], [], 1)[0]
            if client in ready:
                try:
                    data = client.recv(16384)
                except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
                    data = None
                if data == b"":
                    return  # the client has gone
                if data:
                    backend.sendall(data)
            if backend in ready:
                data = backend.recv(16384)
                if data:
                    client.sendall(data)
                else:
                    backend_open = False
    if ending == "forged":
        # An application data record that no key made: 5 bytes of header and 40 of noise.
        os.write(client.fileno(), b"\x17\x03\x03\x00\x28" + os.urandom(40))
    elif ending == "clean":
        # TLS's closing message, without waiting for the client's own: a client that sees the
        # message only as an empty record (wine) waits for the connection's end instead.
        client.setblocking(False)
        try:
            client.unwrap()
        except (OSError, ValueError):
            pass


def serve_front(listener, control, ctx, backend_port, ending):
    listener.settimeout(0.1)
    control.setblocking(False)
    while True:
        try:
            if control.recv(1) == b"":
                break
        except BlockingIOError:
            pass
        except OSError:
            break
        try:
            raw, _ = listener.accept()
        except socket.timeout:
            continue
        raw.settimeout(None)
        try:
            with ctx.wrap_socket(raw, server_side=True) as client:
                relay(client, backend_port, ending)
        except (OSError, ssl.SSLError):
            pass  # a client that refuses the certificate ends here; that is part of several tests
        finally:
            raw.close()
    listener.close()
    control.close()


def take_order(control, cert_dir):
    line = b""
    while not line.endswith(b"\n") and len(line) < 4096:
        chunk = control.recv(4096)
        if not chunk:
            control.close()
            return
        line += chunk
    try:
        order = dict(word.split("=", 1) for word in line.decode().split())
        ctx = context(cert_dir, order)
        backend_port = int(order["backend"])
        ending = order.get("ending", "clean")
        if ending not in ("clean", "cut", "forged"):
            raise ValueError("unknown ending " + ending)
    except (KeyError, ValueError, OSError, ssl.SSLError) as e:
        control.sendall(("error %s\n" % e).encode())
        control.close()
        return
    listener = socket.create_server(("127.0.0.1", 0))
    control.sendall(b"%d\n" % listener.getsockname()[1])
    serve_front(listener, control, ctx, backend_port, ending)


def main():
    cert_dir, port_file = sys.argv[1], sys.argv[2]
    if "--until-stdin-closes" in sys.argv[3:]:
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
    orders = socket.create_server(("127.0.0.1", 0))
    with open(port_file + ".new", "w") as f:
        f.write("%d\n" % orders.getsockname()[1])
    os.replace(port_file + ".new", port_file)
    while True:
        control, _ = orders.accept()
        threading.Thread(target=take_order, args=(control, cert_dir), daemon=True).start()


if __name__ == "__main__":
    main()
