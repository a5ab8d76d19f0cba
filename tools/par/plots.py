#!/usr/bin/env python3
"""Plots of karmu_par's sheet: python3 plots.py PAR_JSON OUTDIR

Writes wins.png (the win distribution per number of lines bet), rtp_hit_rate.png (RTP and hit
rate against lines bet: the exact figures with the simulated ones and their intervals) and
running_rtp.png (the simulation's running RTP converging on the exact value, with the exact 95 %
range of a run of that many spins as a band) and lines.png (the five pay lines over the 3 x 3
window).
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def by_set(entries):
    return {e["lineSet"]: e for e in entries}


def plot_wins(sheet, exact, out):
    fig, ax = plt.subplots(figsize=(9, 4.8))
    sets = sheet["buttonSets"]
    wins = sorted({w["win"] for s in sets for w in exact[s]["wins"] if w["win"] > 0})
    width = 0.8 / len(sets)
    for i, s in enumerate(sets):
        shares = {w["win"]: w["probability"] for w in exact[s]["wins"]}
        xs = [k + (i - (len(sets) - 1) / 2) * width for k in range(len(wins))]
        ax.bar(xs, [shares.get(w, 0) for w in wins], width, label="lines " + exact[s]["name"])
    ax.set_xticks(range(len(wins)))
    ax.set_xticklabels([str(w) for w in wins], fontsize=8)
    ax.set_yscale("log")
    ax.set_xlabel("win (mk)")
    ax.set_ylabel("probability per spin")
    ax.set_title("Every possible win, exact (a win of 0 not shown)")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "wins.png"), dpi=110)
    plt.close(fig)


def plot_rtp_hit_rate(sheet, exact, simulated, out):
    sets = sheet["buttonSets"]
    lines = [exact[s]["lines"] for s in sets]
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.2))
    for ax, key, title in ((axes[0], "rtp", "RTP"), (axes[1], "hitRate", "hit rate")):
        ax.plot(lines, [100 * exact[s][key] for s in sets], "-", color="black", label="exact")
        sim = [simulated[s][key] for s in sets if s in simulated]
        if sim:
            values = [100 * e["value"] for e in sim]
            low = [100 * (e["value"] - e["low"]) for e in sim]
            high = [100 * (e["high"] - e["value"]) for e in sim]
            ax.errorbar(lines[: len(sim)], values, yerr=[low, high], fmt="o", capsize=4,
                        label="simulated, 95 % interval")
        ax.set_xticks(lines)
        ax.set_xticklabels(["lines " + exact[s]["name"] for s in sets], fontsize=8)
        ax.set_ylabel(title + " (%)")
        ax.set_title(title + " against lines bet")
        ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "rtp_hit_rate.png"), dpi=110)
    plt.close(fig)


def plot_running_rtp(sheet, exact, simulated, out):
    fig, ax = plt.subplots(figsize=(9, 4.8))
    lab = by_set(sheet.get("lab", []))
    for s in sheet["buttonSets"]:
        if s not in simulated:
            continue
        points = simulated[s]["runningRtp"]
        spins = [p[0] for p in points]
        line, = ax.plot(spins, [100 * p[1] for p in points], label="lines " + exact[s]["name"])
        ax.axhline(100 * exact[s]["rtp"], color=line.get_color(), linestyle="--", linewidth=0.8)
        if s in lab:
            # The exact 95 % range of a run of n spins: the long-run SD per mk over the root of n.
            rtp, sd = exact[s]["rtp"], lab[s]["longRunSdPerMk"]
            half = [1.959964 * sd / n ** 0.5 for n in spins]
            ax.fill_between(spins, [100 * (rtp - h) for h in half], [100 * (rtp + h) for h in half],
                            color=line.get_color(), alpha=0.12, linewidth=0)
    ax.set_xscale("log")
    ax.set_xlabel("spins")
    ax.set_ylabel("RTP so far (%)")
    ax.set_title("Running RTP of the game's own play; dashed: exact; band: its 95 % range")
    ax.set_ylim(40, 130)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "running_rtp.png"), dpi=110)
    plt.close(fig)


def plot_lines(sheet, out):
    lines = sheet["machine"]["payLines"]
    fig, axes = plt.subplots(1, len(lines), figsize=(10, 2.4))
    for k, (ax, line) in enumerate(zip(axes, lines)):
        for x in range(4):
            ax.plot([x - 0.5, x - 0.5], [-1.5, 1.5], color="grey", linewidth=0.8)
            ax.plot([-0.5, 2.5], [x - 1.5, x - 1.5], color="grey", linewidth=0.8)
        ax.plot(range(3), line, "-o", color="crimson", linewidth=2.5)
        ax.set_xlim(-0.6, 2.6)
        ax.set_ylim(1.6, -1.6)  # the top row on top
        ax.set_aspect("equal")
        ax.set_xticks([])
        ax.set_yticks([])
        ax.set_title("line %d" % (k + 1))
    fig.suptitle("The five pay lines over the reels' 3 x 3 window")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "lines.png"), dpi=90)
    plt.close(fig)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: plots.py PAR_JSON OUTDIR\n")
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        sheet = json.load(f)
    exact = by_set(sheet["exact"])
    simulated = by_set(sheet["simulated"])
    plot_wins(sheet, exact, sys.argv[2])
    plot_rtp_hit_rate(sheet, exact, simulated, sys.argv[2])
    plot_running_rtp(sheet, exact, simulated, sys.argv[2])
    if "machine" in sheet:
        plot_lines(sheet, sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
