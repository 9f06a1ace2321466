# A small SMTP server for the mail tests: EHLO, STARTTLS (unless --no-starttls),
# AUTH PLAIN and LOGIN after TLS, MAIL, RCPT (an address holding "refused" is
# refused), DATA (each message saved to OUTDIR/msgN.eml), QUIT.
# Prints its port on the first line, then serves until killed.
import argparse, base64, os, socket, ssl, threading

ap = argparse.ArgumentParser()
ap.add_argument('--cert'); ap.add_argument('--key'); ap.add_argument('--out')
ap.add_argument('--user', default='designer'); ap.add_argument('--password', default='')
ap.add_argument('--no-starttls', action='store_true')
a = ap.parse_args()
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(a.cert, a.key)
count = [0]

def serve(conn):
    f = conn.makefile('rwb')
    def send(s):
        f.write((s + '\r\n').encode()); f.flush()
    def line():
        l = f.readline()
        return l.decode('utf-8', 'replace').rstrip('\r\n') if l else None
    send('220 localhost test ESMTP')
    tls = authed = False
    rcpts = []
    while True:
        l = line()
        if l is None:
            return
        cmd = l.upper()
        if cmd.startswith('EHLO') or cmd.startswith('HELO'):
            caps = ['localhost']
            if not tls and not a.no_starttls: caps.append('STARTTLS')
            if tls or a.no_starttls: caps.append('AUTH PLAIN LOGIN')
            for c in caps[:-1]: send('250-' + c)
            send('250 ' + caps[-1])
        elif cmd == 'STARTTLS' and not tls and not a.no_starttls:
            send('220 go ahead')
            f.close()
            try:
                conn = ctx.wrap_socket(conn, server_side=True)
            except Exception:
                return
            f = conn.makefile('rwb'); tls = True
        elif cmd.startswith('AUTH PLAIN'):
            arg = l[10:].strip()
            if not arg:
                send('334 '); arg = line() or ''
            parts = base64.b64decode(arg).split(b'\0')
            ok = len(parts) == 3 and parts[1].decode() == a.user and parts[2].decode() == a.password
            authed = ok
            send('235 accepted' if ok else '535 5.7.8 authentication failed')
        elif cmd.startswith('AUTH LOGIN'):
            send('334 VXNlcm5hbWU6'); u = base64.b64decode(line() or '').decode()
            send('334 UGFzc3dvcmQ6'); p = base64.b64decode(line() or '').decode()
            authed = u == a.user and p == a.password
            send('235 accepted' if authed else '535 5.7.8 authentication failed')
        elif cmd.startswith('MAIL FROM'):
            rcpts = []
            send('250 ok' if authed else '530 5.7.0 authentication required')
        elif cmd.startswith('RCPT TO'):
            if 'refused' in l:
                send('550 5.1.1 no such user here')
            else:
                rcpts.append(l); send('250 ok')
        elif cmd == 'DATA':
            send('354 end with .')
            data = b''
            while True:
                d = f.readline()
                if not d or d == b'.\r\n': break
                if d.startswith(b'..'): d = d[1:]
                data += d
            count[0] += 1
            with open(os.path.join(a.out, 'msg%d.eml' % count[0]), 'wb') as o:
                o.write(data)
            send('250 queued')
        elif cmd == 'QUIT':
            send('221 bye'); return
        elif cmd in ('RSET', 'NOOP'):
            send('250 ok')
        else:
            send('502 not implemented')

s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    threading.Thread(target=lambda c=c: (serve(c), c.close()), daemon=True).start()
