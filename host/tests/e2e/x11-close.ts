// Asks an X window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message. Xvfb runs no window manager and xdotool
// only destroys windows, so the test speaks the few X11 requests it needs.
import net from 'node:net';

class Reader {
  private buf = Buffer.alloc(0);
  private waiting: { n: number; resolve: (b: Buffer) => void }[] = [];
  constructor(sock: net.Socket) {
    sock.on('data', (d) => {
      this.buf = Buffer.concat([this.buf, d]);
      this.pump();
    });
  }
  read(n: number): Promise<Buffer> {
    return new Promise((resolve) => {
      this.waiting.push({ n, resolve });
      this.pump();
    });
  }
  private pump(): void {
    while (this.waiting.length && this.buf.length >= this.waiting[0]!.n) {
      const w = this.waiting.shift()!;
      const out = this.buf.subarray(0, w.n);
      this.buf = this.buf.subarray(w.n);
      w.resolve(Buffer.from(out));
    }
  }
}

const pad4 = (n: number) => (n + 3) & ~3;

/** Sends WM_DELETE_WINDOW to `windowId` on `display` (":N"). */
export async function closeWindow(display: string, windowId: number): Promise<void> {
  const sock = net.connect(`/tmp/.X11-unix/X${display.replace(/^:/, '').split('.')[0]}`);
  await new Promise<void>((resolve, reject) => sock.once('connect', resolve).once('error', reject));
  const r = new Reader(sock);
  try {
    const setup = Buffer.alloc(12);
    setup.write('l', 0, 'latin1');
    setup.writeUInt16LE(11, 2);
    sock.write(setup);
    const head = await r.read(8);
    const rest = await r.read(head.readUInt16LE(6) * 4);
    if (head[0] !== 1) throw new Error('X server refused the connection: ' + rest.subarray(0, head[1]).toString('latin1'));

    const atom = async (name: string): Promise<number> => {
      const req = Buffer.alloc(8 + pad4(name.length));
      req[0] = 16; // InternAtom
      req.writeUInt16LE(req.length / 4, 2);
      req.writeUInt16LE(name.length, 4);
      req.write(name, 8, 'latin1');
      sock.write(req);
      const reply = await r.read(32);
      if (reply[0] !== 1) throw new Error(`X error ${reply[1]} interning ${name}`);
      return reply.readUInt32LE(8);
    };
    const protocols = await atom('WM_PROTOCOLS');
    const del = await atom('WM_DELETE_WINDOW');

    const req = Buffer.alloc(44);
    req[0] = 25; // SendEvent, to the client that made the window (empty mask)
    req.writeUInt16LE(11, 2);
    req.writeUInt32LE(windowId, 4);
    req.writeUInt32LE(0, 8);
    req[12] = 33; // ClientMessage
    req[13] = 32;
    req.writeUInt32LE(windowId, 16);
    req.writeUInt32LE(protocols, 20);
    req.writeUInt32LE(del, 24);
    sock.write(req);
    // A round trip: the event has been handled by the server once this answers.
    await atom('WM_PROTOCOLS');
  } finally {
    sock.destroy();
  }
}
