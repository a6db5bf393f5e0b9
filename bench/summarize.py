#!/usr/bin/env python3
"""Reads the benchmarks' JSON output and prints each figure beside its
baseline or target, with the ratio:

    python3 bench/summarize.py RESULTS_FOLDER
"""

import json
import os
import sys

SIZES = (500, 5000, 50000)
STEPS = ("Extraction", "SplitsReading", "DocumentBuilding", "Writing")

# Targets on the 2-core reference machine.
REPORT_RUN_MS = 50.0          # 5,000 competitors
LINEAR_SPREAD = 1.5           # per-competitor time, largest over smallest
PRINT_SIZES = (2000, 8000, 20000)   # runners, wide sheets
PRINT_MS = {2000: 500.0, 20000: 3000.0}  # Print Now until the job is on the queue
PRINT_PEAK_MIB = 250.0        # the process at its largest, 20,000 runners
SHEET_TIME_SPREAD = 1.3       # time per sheet, largest event over smallest
# Anonymous memory of the whole tree, least-squares slope past the warm-up:
# readings move by whole pages, so a flat footprint fits within this.
FOOTPRINT_KIB_PER_CYCLE = 1.0
IDLE_CPU_PERCENT = 1.0
WINDOW_SHOWN_MS = 1000.0
BOARD_SHEET_RATIO = 10.0      # changed-only prints this many times fewer sheets
BOARD_MODES = (("all", "all classes"), ("finished", "all classes, finished only"),
               ("top10", "all classes, first 10 places"), ("changed", "changed only, N=1 M=0"),
               ("rule", "changed only, N=5 M=15"))
BOARD_PAPERS = ("narrow", "wide")


def load(folder):
    runs = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            with open(os.path.join(folder, name)) as f:
                for run in json.load(f)["benchmarks"]:
                    if run.get("run_type", "iteration") == "iteration":
                        # "BM_X/5000/real_time" and "BM_X/iterations:5/manual_time" -> "X/5000", "X"
                        parts = [p for p in run["name"].split("/")
                                 if not p.startswith(("iterations:", "real_time", "manual_time"))]
                        runs["/".join(parts)[3:]] = run
    return runs


def ms(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def verdict(ok):
    return "met" if ok else "MISSED"


def report_run(runs):
    if not any(f"ReportRun/{size}" in runs for size in SIZES):
        return
    print("Report run, files to report file (wall time per run; time per competitor)")
    print(f"  {'competitors':>11} {'whole run':>11} {'per comp.':>10}   " +
          "  ".join(f"{s:>16}" for s in STEPS))
    per_competitor = []
    for size in SIZES:
        run = runs.get(f"ReportRun/{size}")
        if not run:
            continue
        per = ms(run) * 1000 / size
        per_competitor.append(per)
        steps = "  ".join(f"{ms(runs[f'{s}/{size}']):13.2f} ms" if f"{s}/{size}" in runs
                          else f"{'-':>16}" for s in STEPS)
        print(f"  {size:>11} {ms(run):8.2f} ms {per:7.2f} us   {steps}")
    if "ReportRun/5000" in runs:
        t = ms(runs["ReportRun/5000"])
        print(f"  target: 5,000 competitors under {REPORT_RUN_MS:.0f} ms: {t:.1f} ms, "
              f"{t / REPORT_RUN_MS:.2f} of the limit, {verdict(t < REPORT_RUN_MS)}")
    if len(per_competitor) == len(SIZES):
        spread = max(per_competitor) / min(per_competitor)
        print(f"  target: linear growth: per-competitor time varies by a factor of "
              f"{spread:.2f} from 500 to 50,000 (limit {LINEAR_SPREAD}), "
              f"{verdict(spread <= LINEAR_SPREAD)}")
    print()


def extraction(runs):
    if not any(f"Extraction/{size}" in runs for size in SIZES):
        return
    print("Extraction against the system's unzip on the same archive")
    for size in SIZES:
        ours, tool = runs.get(f"Extraction/{size}"), runs.get(f"UnzipTool/{size}")
        if ours and tool:
            ratio = ms(ours) / ms(tool)
            print(f"  {size:>6} competitors, {ours['archive_bytes'] / 1e6:5.2f} MB archive: "
                  f"ours {ms(ours):7.2f} ms, unzip {ms(tool):7.2f} ms, ratio {ratio:.2f}, "
                  f"{verdict(ratio <= 1.0)}")
    print()


def printing(runs):
    wide = {size: runs.get(f"PrintNowWideDocument/{size}") for size in PRINT_SIZES}
    narrow = runs.get("PrintNowNarrowPage")
    if not narrow and not any(wide.values()):
        return
    print("Print Now until the print server has accepted the job")
    if narrow:
        print(f"  {'narrow page':>14}: {narrow['pages']:3.0f} pages, {ms(narrow):7.0f} ms, "
              f"job {narrow['job_bytes'] / 1e3:7.1f} kB")
    for size, run in wide.items():
        if run:
            print(f"  {size:>6} runners: {run['pages']:3.0f} sheets, {ms(run):7.0f} ms, "
                  f"{run['ms_per_sheet']:5.2f} ms a sheet, job {run['job_bytes'] / 1e6:6.2f} MB, "
                  f"peak {run['peak_rss_MiB']:6.1f} MiB")
    for size, limit in PRINT_MS.items():
        run = wide.get(size)
        if run:
            t = ms(run)
            print(f"  target: {size:,} runners within {limit / 1000:.1f} s: {t / 1000:.2f} s, "
                  f"{verdict(t <= limit)}")
    if wide.get(20000):
        peak = wide[20000]["peak_rss_MiB"]
        print(f"  target: peak under {PRINT_PEAK_MIB:.0f} MiB at 20,000 runners: {peak:.1f} MiB, "
              f"{verdict(peak <= PRINT_PEAK_MIB)}")
    if wide.get(2000) and wide.get(20000):
        spread = wide[20000]["ms_per_sheet"] / wide[2000]["ms_per_sheet"]
        print(f"  target: linear growth: time a sheet at 20,000 runners {spread:.2f} times that "
              f"at 2,000 (limit {SHEET_TIME_SPREAD}), {verdict(spread <= SHEET_TIME_SPREAD)}")
    print()


def footprint(runs):
    run = runs.get("FootprintOver200Cycles")
    if run:
        cycles = int(run["cycles"])
        warm = int(run["warm_up_cycles"])
        print(f"Whole footprint (this process and any it started) over {cycles} cycles")
        readings = sorted(int(k.split("_")[-1]) for k in run if k.startswith("anon_MiB_"))
        for c in readings:
            print(f"  after cycle {c:>3}: RSS {run[f'rss_MiB_{c}']:7.1f} MiB, "
                  f"PSS {run[f'pss_MiB_{c}']:7.1f} MiB, anonymous {run[f'anon_MiB_{c}']:6.2f} MiB")
        print(f"  per kind of process, anonymous memory after cycle {warm} and {cycles}, "
              f"and its slope:")
        kinds = sorted(k[len("kind_"):-len("_processes_most")] for k in run
                       if k.startswith("kind_") and k.endswith("_processes_most"))
        for kind in kinds:
            k = f"kind_{kind}"
            print(f"    {kind:>12} (up to {run[k + '_processes_most']:.0f}): "
                  f"{run[k + '_anon_MiB_warm']:6.2f} -> {run[k + '_anon_MiB_last']:6.2f} MiB, "
                  f"{run[k + '_anon_KiB_per_cycle']:+5.1f} KiB a cycle "
                  f"(RSS {run[k + '_rss_MiB_warm']:.1f} -> {run[k + '_rss_MiB_last']:.1f} MiB)")
        print(f"  our process's malloc heap in use: {run['heap_KiB_per_cycle']:+.1f} KiB a cycle; "
              f"objects under the window: {run['window_objects_growth']:+.0f} since cycle 1")
        slope = run["anon_KiB_per_cycle"]
        print(f"  target: no growth after the first {warm} cycles: anonymous memory "
              f"{slope:+.1f} KiB a cycle from cycle {warm} to {cycles} "
              f"({slope * (cycles - warm) / 1024:+.2f} MiB; limit "
              f"{FOOTPRINT_KIB_PER_CYCLE:.0f} KiB a cycle), "
              f"{verdict(slope <= FOOTPRINT_KIB_PER_CYCLE)}")
        print()
    idle = runs.get("IdleCountdown")
    if idle:
        p = idle["cpu_percent_of_core"]
        print(f"Idle countdown: {p:.2f}% of a core over {ms(idle) / 1000:.0f} s "
              f"({idle['seconds_counted_down']:.0f} s counted down); target under "
              f"{IDLE_CPU_PERCENT:.0f}%: {verdict(p < IDLE_CPU_PERCENT)}")
    shown = runs.get("WindowShown")
    if shown:
        t = ms(shown)
        print(f"Window shown {t:.0f} ms after start (mean of {shown['iterations']}); target "
              f"under {WINDOW_SHOWN_MS:.0f} ms: {t / WINDOW_SHOWN_MS:.2f} of the limit, "
              f"{verdict(t < WINDOW_SHOWN_MS)}")


def board(runs):
    run = runs.get("BoardOverEvent")
    if not run:
        return
    print(f"Results board over an event of {run['results']:.0f} results, "
          f"{run['runs']:.0f} runs (sheets printed; runs until each result was on paper)")
    print(f"  {'mode':>24} {'format':>7} {'prints':>7} {'sheets':>7} {'max delay':>10} "
          f"{'mean delay':>11} {'not printed':>12}")
    for paper in BOARD_PAPERS:
        for mode, label in BOARD_MODES:
            p = f"{mode}_{paper}_"
            print(f"  {label:>24} {paper:>7} {run[p + 'prints']:7.0f} {run[p + 'sheets']:7.0f} "
                  f"{run[p + 'max_delay']:10.0f} {run[p + 'mean_delay']:11.2f} "
                  f"{run[p + 'not_on_paper']:12.0f}")
    for paper in BOARD_PAPERS:
        every, changed = run[f"all_{paper}_sheets"], run[f"changed_{paper}_sheets"]
        ratio = every / changed if changed else 0.0
        prompt = run[f"changed_{paper}_max_delay"] == 0 and \
            run[f"changed_{paper}_not_on_paper"] == 0
        print(f"  target, {paper}: changed only {ratio:.2f} times fewer sheets than all classes "
              f"(at least {BOARD_SHEET_RATIO:.0f}), {verdict(ratio >= BOARD_SHEET_RATIO)}; "
              f"every result on paper at the first run that reads it, {verdict(prompt)}")
    print()


def main(argv):
    runs = load(argv[1])
    report_run(runs)
    extraction(runs)
    board(runs)
    printing(runs)
    footprint(runs)


if __name__ == "__main__":
    main(sys.argv)
