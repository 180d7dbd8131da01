"""The servers the Windows replication is tested against: PouchDB Server (npm, pinned in
package-lock.json) on a free loopback port, and loopback servers of the test's own that answer
every request in one bad way. Wine's programs reach 127.0.0.1 as any program of this machine."""

import base64
import json
import os
import socket
import ssl
import subprocess
import threading
import time
import urllib.error
import urllib.request

from harness import check, poll

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ADMIN = ("admin", "secret")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PouchServer:
    """PouchDB Server with its databases in `root`, stopped when `stack` closes."""

    def __init__(self, stack, root):
        script = os.path.join(SOURCE_DIR, "node_modules", "pouchdb-server", "bin",
                              "pouchdb-server")
        check(os.path.exists(script), "PouchDB Server is not installed: run `npm ci`")
        os.makedirs(os.path.join(root, "db"))
        self.url = f"http://127.0.0.1:{free_port()}"
        self.process = subprocess.Popen(
            ["node", script, "-p", self.url.rsplit(":", 1)[1], "-o", "127.0.0.1",
             "-d", os.path.join(root, "db"), "-c", os.path.join(root, "config.json"), "-n"],
            cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        stack.callback(self._stop)
        check(poll(lambda: self.request("GET", "/", admin=False)[0] == 200, 60, 0.2),
              "PouchDB Server did not start")
        # A fresh server's first administrator, who then needs a password for everything.
        self.request("PUT", "/_config/admins/admin", json.dumps(ADMIN[1]), admin=False)

    def _stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(20)

    def request(self, method, path, body=None, admin=True):
        """The status and the JSON answer of one request, as the centre's administrator."""
        request = urllib.request.Request(self.url + path, method=method,
                                         data=body.encode() if body is not None else None,
                                         headers={"Content-Type": "application/json"})
        if admin:
            token = base64.b64encode(":".join(ADMIN).encode()).decode()
            request.add_header("Authorization", "Basic " + token)
        try:
            with urllib.request.urlopen(request, timeout=20) as reply:
                return reply.status, json.loads(reply.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, None
        except OSError:
            return 0, None

    def add_database(self, name, user, password):
        """A database, and a user of this device's who may only write into it."""
        check(self.request("PUT", "/" + name)[0] == 201, f"could not make the database {name}")
        check(self.request("PUT", "/_users/org.couchdb.user:" + user, json.dumps(
            {"name": user, "password": password, "roles": [], "type": "user"}))[0] == 201,
            f"could not make the user {user}")
        check(self.request("PUT", f"/{name}/_security", json.dumps(
            {"admins": {"names": [], "roles": []},
             "members": {"names": [user], "roles": []}}))[0] == 200,
            f"could not give {user} the database {name}")

    def ids(self, name):
        """The ids of the database's documents, as often as it holds them."""
        status, answer = self.request("GET", f"/{name}/_all_docs")
        check(status == 200, f"could not list {name}: {status}")
        return [row["id"] for row in answer["rows"]]


class BadServer:
    """A loopback server that answers every request one way: `silent` (takes the request and
    never answers), `500`, `malformed` (a cut JSON answer), `flood` (a 100 MB answer) or `tls`
    (a certificate no system trusts). It counts the connections it was offered."""

    def __init__(self, stack, answer, root=None):
        self.answer = answer
        self.connections = 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        port = self.listener.getsockname()[1]
        self.url = f"{'https' if answer == 'tls' else 'http'}://127.0.0.1:{port}"
        self.tls = None
        if answer == "tls":
            cert, key = os.path.join(root, "cert.pem"), os.path.join(root, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                            "1", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                           check=True)
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(cert, key)
        self.open = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        stack.callback(self._stop)

    def _stop(self):
        self.stopping = True
        self.thread.join(10)
        for connection in self.open:
            connection.close()
        self.listener.close()

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                continue
            self.connections += 1
            self.open.append(connection)
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        try:
            if self.tls:
                connection = self.tls.wrap_socket(connection, server_side=True)
            connection.settimeout(10)
            data = b""
            while b"\r\n\r\n" not in data:
                data += connection.recv(65536) or b"\r\n\r\n"
            if self.answer == "silent":
                while not self.stopping:
                    time.sleep(0.1)
                return
            if self.answer == "500":
                self._reply(connection, "500 Internal Server Error", b'{"error":"boom"}')
            elif self.answer == "malformed":
                self._reply(connection, "201 Created", b'[{"ok":true,"id":"dalvo41:')
            elif self.answer == "flood":
                size = 100 * 1024 * 1024
                connection.sendall(f"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                                   f"Content-Length: {size}\r\n\r\n[".encode())
                chunk = b" " * (1024 * 1024)
                for _ in range(100):
                    connection.sendall(chunk)
        except OSError:
            pass  # the client gave up, as it should

    @staticmethod
    def _reply(connection, status, body):
        connection.sendall(f"HTTP/1.1 {status}\r\nContent-Type: application/json\r\n"
                           f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n".encode()
                           + body)
