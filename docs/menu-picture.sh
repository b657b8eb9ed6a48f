#!/usr/bin/env bash
# Makes docs/menu.svg, the README's picture of the driver menu, from a real run: the built
# program in a copy of examples/game, in a detached tmux pane of 80x25 with TERM=xterm-256color,
# captured with its colours and drawn cell by cell in the DOS colours.
# A documentation tool, not part of the build: it needs tmux and python3 besides bash.
#   docs/menu-picture.sh [PROGRAM]     PROGRAM: the built harvox-setup (build/harvox-setup)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="${1:-$root/build/harvox-setup}"
out="$root/docs/menu.svg"

if [[ ! -x "$exe" ]]; then
    echo "menu-picture.sh: no program at $exe (build it first, or name it)" >&2
    exit 1
fi

work="$(mktemp -d)"
sock="$work/tmux.sock"
pane() { tmux -S "$sock" "$@"; }
cleanup() {
    pane kill-server 2>/dev/null || true
    rm -rf -- "$work"
}
trap cleanup EXIT

cp -R -- "$root/examples/game" "$work/game"
cp -- "$exe" "$work/game/harvox-setup"
# The user's NO_COLOR would make a monochrome picture.
pane -f /dev/null new-session -d -x 80 -y 25 -c "$work/game" \
    "env -u NO_COLOR TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 ./harvox-setup; sleep 60"

# The menu is whole once the footer shows and two captures in a row agree.
last=""
for ((i = 0; i < 100; i++)); do
    sleep 0.1
    now="$(pane capture-pane -e -p -N -t 0)"
    if [[ "$now" == *"Press ESC to cancel"* && "$now" == "$last" ]]; then
        break
    fi
    last="$now"
done
if [[ "$now" != *"Press ESC to cancel"* || "$now" != "$last" ]]; then
    echo "menu-picture.sh: the menu did not show; the pane holds:" >&2
    pane capture-pane -p -t 0 >&2
    exit 1
fi
pane send-keys -t 0 Escape
printf '%s\n' "$now" >"$work/screen"

python3 - "$work/screen" "$out" <<'EOF'
import re
import sys
from xml.sax.saxutils import escape

COLS, ROWS, CW, CH = 80, 25, 9, 17
SGR = re.compile(r"\x1b\[([0-9;:]*)([A-Za-z])")
BASIC = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
         "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]
LEVELS = [0, 95, 135, 175, 215, 255]


def rgb(index, default):
    """xterm's 256-colour palette: 16 basic colours, a 6x6x6 cube, 24 greys."""
    if index < 0:
        return default
    if index < 16:
        return "#" + BASIC[index]
    if index < 232:
        i = index - 16
        return "#%02x%02x%02x" % (LEVELS[i // 36], LEVELS[i // 6 % 6], LEVELS[i % 6])
    grey = 8 + 10 * (index - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


def apply(params, pen):
    v = [int(p) if p else 0 for p in re.split("[;:]", params)]
    i = 0
    while i < len(v):
        n = v[i]
        if n == 0:
            pen.update(fg=-1, bg=-1, rev=False)
        elif n == 7:
            pen["rev"] = True
        elif n == 27:
            pen["rev"] = False
        elif 30 <= n <= 37 or 90 <= n <= 97:
            pen["fg"] = n - 30 if n < 90 else n - 82
        elif 40 <= n <= 47 or 100 <= n <= 107:
            pen["bg"] = n - 40 if n < 100 else n - 92
        elif n == 39:
            pen["fg"] = -1
        elif n == 49:
            pen["bg"] = -1
        elif n in (38, 48) and i + 2 < len(v) and v[i + 1] == 5:
            pen["fg" if n == 38 else "bg"] = v[i + 2]
            i += 2
        i += 1


def cells(lines):
    """Every row as COLS cells of (glyph, foreground, background) in RGB."""
    pen = {"fg": -1, "bg": -1, "rev": False}
    grid = []
    for line in lines[:ROWS]:
        row, pos = [], 0
        for m in list(SGR.finditer(line)) + [None]:
            end = m.start() if m else len(line)
            for ch in line[pos:end]:
                fg, bg = rgb(pen["fg"], "#aaaaaa"), rgb(pen["bg"], "#000000")
                row.append((ch, bg, fg) if pen["rev"] else (ch, fg, bg))
            if m:
                if m.group(2) == "m":
                    apply(m.group(1), pen)
                pos = m.end()
        grid.append((row + [(" ", "#aaaaaa", "#000000")] * COLS)[:COLS])
    return grid + [[(" ", "#aaaaaa", "#000000")] * COLS] * (ROWS - len(grid))


def runs(row, key):
    """(first column, cells) of each run of cells that agree in `key`."""
    start = 0
    for x in range(1, COLS + 1):
        if x == COLS or key(row[x]) != key(row[start]):
            yield start, row[start:x]
            start = x


def svg(grid):
    """Backgrounds first, so that no glyph reaching past its cell is painted over. Each word is
    stretched to its cells, so that the columns line up whatever the font; renderers that
    ignore the stretch still line up with DejaVu Sans Mono, whose advance at this size is the
    cell's width."""
    rects, texts = [], []
    for y, row in enumerate(grid):
        for x, run in runs(row, lambda c: c[2]):
            rects.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                         % (x * CW, y * CH, len(run) * CW, CH, run[0][2]))
        for x, run in runs(row, lambda c: (c[0] == " ", c[1], c[2])):
            if run[0][0] != " ":
                texts.append('<text x="%d" y="%.1f" fill="%s" textLength="%d" '
                             'lengthAdjust="spacingAndGlyphs">%s</text>'
                             % (x * CW, y * CH + 13.5, run[0][1], len(run) * CW,
                                escape("".join(c[0] for c in run))))
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'shape-rendering="crispEdges" font-family="DejaVu Sans Mono, Consolas, monospace" '
            'font-size="14.95">'
            % (COLS * CW, ROWS * CH))
    return "\n".join([head] + rects + texts + ["</svg>"]) + "\n"


with open(sys.argv[1], encoding="utf-8") as f:
    screen = f.read().split("\n")
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write(svg(cells(screen)))
EOF
echo "wrote $out"
