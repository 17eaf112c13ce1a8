#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A TCP relay in front of a server, for the update bench:
#   relay.py LISTEN_HOSTS PORT UPSTREAM_PORT --rtt MS      every byte, each way, arrives MS/2 later,
#                                                          and a new connection costs MS first
#   relay.py LISTEN_HOSTS PORT UPSTREAM_PORT --rate BYTES  the server's bytes are paced to BYTES/s per connection
# LISTEN_HOSTS is a comma-separated list of addresses; each forwards to the same
# address on UPSTREAM_PORT. Unlike a server-side rate limit, the pacing starts
# with the first byte: a small answer is as slow as its size says.
import argparse
import asyncio
import time

CHUNK = 16 * 1024


async def delayed(reader, writer, delay):
    # Bytes keep their order; each leaves `delay` seconds after it arrived.
    queue = asyncio.Queue()

    async def read():
        while True:
            data = await reader.read(CHUNK)
            await queue.put((time.monotonic() + delay, data))
            if not data:
                return

    async def write():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except OSError:
            pass

    await asyncio.gather(read(), write())


async def paced(reader, writer, rate):
    start = time.monotonic()
    sent = 0
    while True:
        data = await reader.read(CHUNK)
        if not data:
            break
        # Never ahead of the rate since the connection began.
        for i in range(0, len(data), 4096):
            piece = data[i:i + 4096]
            sent += len(piece)
            ahead = sent / rate - (time.monotonic() - start)
            if ahead > 0:
                await asyncio.sleep(ahead)
            writer.write(piece)
            await writer.drain()
    try:
        writer.write_eof()
    except OSError:
        pass


async def plain(reader, writer):
    await delayed(reader, writer, 0)


def handler(host, upstream_port, args):
    async def handle(client_reader, client_writer):
        # The client's connect returned at once; a real network makes it
        # wait a round trip first, so its first bytes go out that much later.
        if args.rtt is not None:
            await asyncio.sleep(args.rtt / 1000.0)
        try:
            server_reader, server_writer = await asyncio.open_connection(host, upstream_port)
        except OSError:
            client_writer.close()
            return
        if args.rtt is not None:
            half = args.rtt / 2000.0
            up, down = delayed(client_reader, server_writer, half), delayed(server_reader, client_writer, half)
        else:
            up, down = plain(client_reader, server_writer), paced(server_reader, client_writer, args.rate)
        try:
            await asyncio.gather(up, down)
        except (ConnectionError, OSError):
            pass
        finally:
            for w in (client_writer, server_writer):
                w.close()

    return handle


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("hosts")
    parser.add_argument("port", type=int)
    parser.add_argument("upstream_port", type=int)
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--rtt", type=float)
    mode.add_argument("--rate", type=float)
    args = parser.parse_args()
    servers = [await asyncio.start_server(handler(h, args.upstream_port, args), h, args.port, backlog=512)
               for h in args.hosts.split(",")]
    await asyncio.gather(*(s.serve_forever() for s in servers))


asyncio.run(main())
