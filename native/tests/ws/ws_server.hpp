// A WebSocket server for the tests, in Python's standard library only. It
// answers each connection's first message from a table of scenarios: chats by
// their prompt, catalogue requests by their action. Every request text it
// receives is appended to a log file, one per line, after a line "target
// PATH" naming the address the client opened. The path "/decline" refuses the
// opening handshake, and a client that does not start with an HTTP request
// (a TLS hello) is dropped.
#pragma once

namespace vantel::testing {

// The arguments are the scenario table and the log file, then optionally a certificate and key for
// TLS. The script binds an ephemeral loopback port, prints it for PythonServer to read and serves
// each connection on its own daemon thread. "text" and "binary" send data frames and "nested"
// sends n opening then n closing brackets. "await_pong" reads one frame and logs its opcode and
// payload. "partial" claims 100 payload bytes, sends fewer and closes, while "drop" just closes
// and "hang" sleeps. After the steps the server sends close code 1000 and waits up to ten seconds
// for the client's close frame.
inline constexpr const char* kWsServerScript = R"PY(
import base64, hashlib, json, socket, ssl, struct, sys, threading, time

scenarios = json.load(open(sys.argv[1]))
log = open(sys.argv[2], "a", buffering=1)
tls = None
if len(sys.argv) > 4:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[3], sys.argv[4])

def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError()
        data += chunk
    return data

def read_frame(conn):
    b0, b1 = recv_exact(conn, 2)
    length = b1 & 0x7F
    if length == 126:
        length = struct.unpack("!H", recv_exact(conn, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", recv_exact(conn, 8))[0]
    mask = recv_exact(conn, 4) if b1 & 0x80 else b"\0\0\0\0"
    payload = bytes(c ^ mask[i % 4] for i, c in enumerate(recv_exact(conn, length)))
    return b0 & 0x0F, payload

def send_frame(conn, opcode, payload, claimed=None):
    n = len(payload) if claimed is None else claimed
    if n < 126:
        head = struct.pack("!BB", 0x80 | opcode, n)
    elif n < 65536:
        head = struct.pack("!BBH", 0x80 | opcode, 126, n)
    else:
        head = struct.pack("!BBQ", 0x80 | opcode, 127, n)
    conn.sendall(head + payload)

def serve(conn):
    try:
        if tls:
            conn = tls.wrap_socket(conn, server_side=True)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk or not (data + chunk).startswith(b"GET "[:len(data + chunk)]):
                return
            data += chunk
        key = ""
        lines = data.decode("latin-1").split("\r\n")
        log.write("target " + lines[0].split(" ")[1] + "\n")
        if lines[0].split(" ")[1] == "/decline":
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "sec-websocket-key":
                key = value.strip()
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        opcode, payload = read_frame(conn)
        text = payload.decode("utf-8")
        log.write(text + "\n")
        request = json.loads(text)
        name = request.get("prompt") if request.get("action") == "chat" else request.get("action")
        for step in scenarios.get(name, []):
            kind = step[0]
            if kind == "text":
                send_frame(conn, 1, step[1].encode("utf-8"))
            elif kind == "nested":
                send_frame(conn, 1, b"[" * step[1] + b"]" * step[1])
            elif kind == "binary":
                send_frame(conn, 2, bytes.fromhex(step[1]))
            elif kind == "ping":
                send_frame(conn, 9, b"are you there")
            elif kind == "pong":
                send_frame(conn, 10, b"")
            elif kind == "await_pong":
                opcode, payload = read_frame(conn)
                log.write("opcode %d %s\n" % (opcode, payload.decode("latin-1")))
            elif kind == "partial":
                send_frame(conn, 1, b'{"type":"answer.de', claimed=100)
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
                return
            elif kind == "drop":
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
                return
            elif kind == "hang":
                time.sleep(3600)
        send_frame(conn, 8, struct.pack("!H", 1000))
        conn.settimeout(10)
        while True:
            opcode, payload = read_frame(conn)
            if opcode == 8:
                break
    except Exception:
        pass
    finally:
        try:
            conn.close()
        except Exception:
            pass

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

}  // namespace vantel::testing
