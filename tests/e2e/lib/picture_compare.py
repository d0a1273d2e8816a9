#!/usr/bin/env python3
"""A terminal's screenshot against kvirl-record's frame of the same page.

    picture_compare.py match SHOT.ppm FRAME.ppm AREA     the picture in the shot
    picture_compare.py lit SHOT.ppm RECT                 lit pixels inside and outside RECT
    picture_compare.py same A.ppm B.ppm                  pixels that differ

SHOT is a screenshot of the terminal window (its background black), FRAME
kvirl-record's 640 x 480 frame (--aspect), AREA the terminal's text area
in the shot as X,Y,W,H. match finds the picture's rectangle from where
the lit pixels are (the frame's lit box mapped onto the shot's), and
prints key=value results:
  rect=X,Y,W,H   the picture's rectangle in the shot (the frame's 640 x 480)
  aspect=R       its width over its height (4:3 is 1.333)
  off_centre=P   how far its centre is from the text area's, in pixels
  lit=N          the frame's lit pixels
  matched=P      of those, the percentage whose place in the shot has a
                 pixel of their colour within one pixel
  outside=N      lit pixels of the shot outside the rectangle (one pixel
                 of slack)
Colours match within 24 of 255 a channel (terminals round the sixel
registers' percentages).
"""
import sys

TOLERANCE = 24


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("picture_compare: %s is not an 8-bit PPM" % path)
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[i:i + w * h * 3]


def lit_box(w, h, px):
    x0, y0, x1, y1, n = w, h, -1, -1, 0
    for y in range(h):
        row = px[y * w * 3:(y + 1) * w * 3]
        if row.count(0) == len(row):
            continue
        for x in range(w):
            if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]:
                n += 1
                x0, x1 = min(x0, x), max(x1, x)
                y0, y1 = min(y0, y), max(y1, y)
    return x0, y0, x1, y1, n


def near(a, b):
    return abs(a[0] - b[0]) <= TOLERANCE and abs(a[1] - b[1]) <= TOLERANCE and abs(a[2] - b[2]) <= TOLERANCE


def match(shot, frame, area):
    sw, sh, sp = read_ppm(shot)
    fw, fh, fp = read_ppm(frame)
    ax, ay, aw, ah = (int(v) for v in area.split(","))
    fx0, fy0, fx1, fy1, flit = lit_box(fw, fh, fp)
    sx0, sy0, sx1, sy1, slit = lit_box(sw, sh, sp)
    if flit == 0 or slit == 0:
        print("rect=0,0,0,0 aspect=0 off_centre=0 lit=%d matched=0 outside=%d" % (flit, slit))
        return
    scale_x = (sx1 - sx0 + 1) / (fx1 - fx0 + 1)
    scale_y = (sy1 - sy0 + 1) / (fy1 - fy0 + 1)
    ox, oy = sx0 - fx0 * scale_x, sy0 - fy0 * scale_y
    rw, rh = fw * scale_x, fh * scale_y
    matched = 0
    for y in range(fh):
        for x in range(fw):
            i = 3 * (y * fw + x)
            colour = fp[i:i + 3]
            if colour == b"\0\0\0":
                continue
            cx, cy = int(ox + (x + 0.5) * scale_x), int(oy + (y + 0.5) * scale_y)
            found = False
            for dy in (0, -1, 1):
                for dx in (0, -1, 1):
                    px, py = cx + dx, cy + dy
                    if 0 <= px < sw and 0 <= py < sh:
                        j = 3 * (py * sw + px)
                        if near(sp[j:j + 3], colour):
                            found = True
                            break
                if found:
                    break
            matched += found
    outside = count_outside(sw, sh, sp, ox, oy, rw, rh)
    centre_x, centre_y = ox + rw / 2, oy + rh / 2
    off = max(abs(centre_x - (ax + aw / 2)), abs(centre_y - (ay + ah / 2)))
    print("rect=%d,%d,%d,%d aspect=%.3f off_centre=%d lit=%d matched=%.1f outside=%d" %
          (round(ox), round(oy), round(rw), round(rh), rw / rh, round(off), flit, 100.0 * matched / flit, outside))


def count_outside(w, h, px, ox, oy, rw, rh):
    n = 0
    for y in range(h):
        row = px[y * w * 3:(y + 1) * w * 3]
        if row.count(0) == len(row):
            continue
        inside_y = oy - 1 <= y <= oy + rh
        for x in range(w):
            if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]:
                if not (inside_y and ox - 1 <= x <= ox + rw):
                    n += 1
    return n


def lit(shot, rect):
    w, h, px = read_ppm(shot)
    x, y, rw, rh = (int(v) for v in rect.split(","))
    total = lit_box(w, h, px)[4]
    outside = count_outside(w, h, px, x, y, rw, rh)
    print("lit=%d outside=%d" % (total, outside))


def same(a, b):
    aw, ah, ap = read_ppm(a)
    bw, bh, bp = read_ppm(b)
    if (aw, ah) != (bw, bh):
        print("differ=%d" % (aw * ah))
        return
    print("differ=%d" % sum(1 for i in range(0, len(ap), 3) if ap[i:i + 3] != bp[i:i + 3]))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "match":
        match(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "lit":
        lit(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
