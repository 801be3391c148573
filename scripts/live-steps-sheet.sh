#!/usr/bin/env bash
# Makes the sheet of exact and adapted frames (docs/live-steps.jpg) from a benchmark run's CSV
# files: per slow scene, its slowest second of exact frames (away from the cuts), drawn exact
# (left) and at the step the live path used there (right).
# Usage: scripts/live-steps-sheet.sh BENCH.csv [OUT.jpg]   (run from the project's folder after
# `velk --benchmark --csv BENCH.csv`, which also writes BENCH-live.csv; needs build/bench/live_steps)
set -euo pipefail
csv=${1:?usage: live-steps-sheet.sh BENCH.csv [OUT.jpg]}
out=${2:-docs/live-steps.jpg}
live=${csv%.csv}-live.csv
[ -f "$csv" ] || { echo "live-steps-sheet: no $csv" >&2; exit 1; }
[ -f "$live" ] || { echo "live-steps-sheet: no $live (the benchmark writes it with --csv)" >&2; exit 1; }
[ -x build/bench/live_steps ] || { echo "live-steps-sheet: no build/bench/live_steps; build first" >&2; exit 1; }
dir=$(mktemp -d)
# SCENE:PATTERN:STEP per slow scene, away from the cuts (the gold cube's transition there is
# the same at every step).
/usr/bin/python3 - "$csv" "$live" >"$dir/moments" <<'PY'
import csv, statistics, sys
exact = list(csv.DictReader(open(sys.argv[1])))
live = list(csv.DictReader(open(sys.argv[2])))
for scene in ["dunes", "stones", "cross", "pillars", "silhouette", "hall"]:
    rows = [r for r in exact if r["scene"] == scene]
    # Each visit without its first and last 1.5 s (45 frames 1/30 s apart).
    visits, keep = [], []
    for r in rows:
        if visits and abs(float(r["show_s"]) - float(visits[-1][-1]["show_s"])) < 0.1:
            visits[-1].append(r)
        else:
            visits.append([r])
    for v in visits:
        keep += v[45:-45] if len(v) > 120 else v
    rows = keep
    if not rows:
        continue
    # The slowest second: the highest median of 30 consecutive exact frames (1/30 s apart).
    best, at = -1.0, rows[0]
    for i in range(max(1, len(rows) - 29)):
        m = statistics.median(float(r["frame_ms"]) for r in rows[i:i + 30])
        if m > best:
            best, at = m, rows[min(i + 15, len(rows) - 1)]
    t = float(at["show_s"])
    near = [int(r["step"]) for r in live if r["scene"] == scene and abs(float(r["show_s"]) - t) <= 0.5]
    step = max(set(near), key=near.count) if near else 0
    print(f"{scene}:{float(at['demo_time']):.2f}:{step}")
PY
moments=$(cut -d: -f1,2 "$dir/moments" | tr '\n' ' ')
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bench/live_steps build/data "$dir" $moments >"$dir/log" 2>&1 ||
  { tail -n 5 "$dir/log" >&2; exit 1; }
/usr/bin/python3 - "$dir" "$out" <<'PY'
import sys
from PIL import Image, ImageDraw
d, out = sys.argv[1], sys.argv[2]
rows = [l.strip().split(":") for l in open(d + "/moments") if l.strip()]
w, h = 320, 240
sheet = Image.new("RGB", (2 * w, h * len(rows)), "black")
draw = ImageDraw.Draw(sheet)
for k, (scene, pattern, step) in enumerate(rows):
    for c, s in enumerate(["0", step]):
        im = Image.open(f"{d}/{scene}_step{s}.png").convert("RGB").resize((w, h), Image.LANCZOS)
        sheet.paste(im, (c * w, k * h))
        label = f"{scene} {pattern}: " + ("exact" if s == "0" else f"step {s}")
        draw.text((c * w + 8, k * h + 8), label, fill="white")
sheet.save(out, quality=88)
PY
cat "$dir/moments"
echo "$out (frames in $dir)"
