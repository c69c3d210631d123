#!/usr/bin/env python3
"""A Sanki pump side on a pseudo-terminal for the browser runs: prints the line's path, then
answers the status poll (idle), the configuration and the software version until stdin closes.
Frames: 10 02 'd' 'd' payload crcLo crcHi 10 03, CRC-16/ARC over the address digits and payload."""
import os
import select
import sys
import tty

SIDE = int(os.environ.get("PUMP_SIDE", "1"))
VERSION = os.environ.get("PUMP_VERSION", "V2.07")
NOZZLES = 2


def crc16_arc(data: bytes) -> int:
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    if crc == 0x0210:
        crc = 0xFDEF
    if crc == 0x0310:
        crc = 0xFCEF
    return crc


def frame(payload: bytes) -> bytes:
    check = f"{SIDE:02d}".encode() + payload
    crc = crc16_arc(check)
    return b"\x10\x02" + check + bytes([crc & 0xFF, crc >> 8]) + b"\x10\x03"


def answer(request: bytes):
    check = request[2:-4]
    crc = crc16_arc(check)
    if request[-4] != crc & 0xFF or request[-3] != crc >> 8 or check[:2] != f"{SIDE:02d}".encode():
        return None
    letter = check[2:3]
    if letter == b"@":
        return frame(b"@01")
    if letter == b"P":
        return frame(b"P" + bytes([ord("0") + NOZZLES]) + b"020")
    if letter == b"S":
        return frame(b"S" + VERSION.encode()[:5].rjust(5))
    return None


def main() -> None:
    master, slave = os.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    buffer = b""
    while True:
        ready, _, _ = select.select([master, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.buffer.read1(64):
            return
        if master not in ready:
            continue
        try:
            buffer += os.read(master, 512)
        except OSError:
            continue
        while True:
            start = buffer.find(b"\x10\x02")
            if start < 0:
                buffer = buffer[-1:] if buffer.endswith(b"\x10") else b""
                break
            end = buffer.find(b"\x10\x03", start + 7)
            if end < 0:
                buffer = buffer[start:]
                break
            request, buffer = buffer[start : end + 2], buffer[end + 2 :]
            reply = answer(request)
            if reply:
                os.write(master, reply)


if __name__ == "__main__":
    main()
