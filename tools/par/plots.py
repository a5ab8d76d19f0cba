#!/usr/bin/env python3
"""Plots of karmu_par's sheet: python3 plots.py PAR_JSON OUTDIR

Writes wins.png (the win distribution per number of lines bet), rtp_hit_rate.png (RTP and hit
rate against lines bet: the exact figures with the simulated ones and their intervals) and
running_rtp.png (the simulation's running RTP converging on the exact value).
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
    for s in sheet["buttonSets"]:
        if s not in simulated:
            continue
        points = simulated[s]["runningRtp"]
        line, = ax.plot([p[0] for p in points], [100 * p[1] for p in points], label="lines " + exact[s]["name"])
        ax.axhline(100 * exact[s]["rtp"], color=line.get_color(), linestyle="--", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("spins")
    ax.set_ylabel("RTP so far (%)")
    ax.set_title("Running RTP of the game's own play; dashed: exact")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "running_rtp.png"), dpi=110)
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
