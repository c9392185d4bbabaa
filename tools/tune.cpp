// tune: fits the full evaluation's weights to positions with game results.
// First the sigmoid's scale K is fitted to the weights as they are; then
// gradient descent (Adam) lowers the mean squared error between
// sigmoid(K * eval / 400) and each result, over every weight, reading each
// position's evaluation from its trace: the evaluation is linear in the
// weights, so its gradient is the trace's counts. Positions whose score is
// not linear in the weights (a draw for lack of material, a score cut at the
// limit) are left out.
// The endgame scale toward a draw (opposite bishops and the like) is read
// from the weights as they are and held fixed while they move.
//
// The scale stays anchored: the midgame pawn stays 100, and the pawns'
// midgame squares keep their mean, else they would take over the pawn's
// value. The other tables' means go into their pieces' values after each
// step, which changes no score (a king's mean cancels against the other
// king's). A weight that too few positions support, counted by its phase's
// share, keeps its value: Adam would otherwise blow its tiny gradient up to
// full steps, and rare squares run off to hundreds of centipawns.
//
// The new table is written as the source of src/eval/weights.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "eval/eval.h"
#include "tools/tools.h"

namespace {

// A position as the tuner keeps it: the weights that apply, White's count
// less Black's, and the result for White.
struct Term {
    uint16_t weight;
    int16_t count;
};

struct Sample {
    uint32_t first, terms;  // into the term store
    uint8_t phase, scale;
    float result;
};

struct Data {
    std::vector<Term> terms;
    std::vector<Sample> samples;
};

// Weights as doubles: midgame at 2w, endgame at 2w + 1.
using Weights = std::vector<double>;

bool loadData(const char* file, Data& data, long& lines) {
    std::FILE* in = std::fopen(file, "r");
    if (!in)
        return false;
    char line[256];
    lines = 0;
    static EvalTrace trace;
    while (std::fgets(line, sizeof line, in)) {
        char* bar = std::strrchr(line, '|');
        if (!bar)
            continue;
        ++lines;
        *bar = 0;
        const double result = std::atof(bar + 1);
        if (!setupPosition(line))
            continue;
        traceEvaluation(trace);
        if (!trace.linear)
            continue;
        Sample sample{uint32_t(data.terms.size()), 0, uint8_t(trace.phase), uint8_t(trace.scale), float(result)};
        for (int w = 0; w < WeightCount; ++w)
            if (int n = trace.count[w][White] - trace.count[w][Black]) {
                data.terms.push_back({uint16_t(w), int16_t(n)});
                ++sample.terms;
            }
        data.samples.push_back(sample);
    }
    std::fclose(in);
    return true;
}

double sampleScore(const Data& data, const Sample& s, const Weights& weights) {
    double mg = 0, eg = 0;
    for (uint32_t i = s.first; i < s.first + s.terms; ++i) {
        const Term& t = data.terms[i];
        mg += weights[2 * t.weight] * t.count;
        eg += weights[2 * t.weight + 1] * t.count;
    }
    return (mg * s.phase + eg * s.scale / ScaleFull * (PhaseMaximum - s.phase)) / PhaseMaximum;
}

double sigmoid(double k, double score) { return 1 / (1 + std::exp(-k * score / 400)); }

// Runs the job on every thread, each over its share of the samples, and
// returns their sums of squared errors.
template <typename Job> double overSamples(const Data& data, int threads, Job job) {
    std::vector<double> errors(size_t(threads), 0);
    std::vector<std::thread> pool;
    const size_t count = data.samples.size();
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const size_t begin = count * size_t(t) / size_t(threads), end = count * size_t(t + 1) / size_t(threads);
            errors[size_t(t)] = job(t, begin, end);
        });
    for (std::thread& thread : pool)
        thread.join();
    double sum = 0;
    for (double e : errors)
        sum += e;
    return sum;
}

double meanError(const Data& data, const Weights& weights, double k, int threads) {
    const double sum = overSamples(data, threads, [&](int, size_t begin, size_t end) {
        double e = 0;
        for (size_t i = begin; i < end; ++i) {
            const Sample& s = data.samples[i];
            const double d = s.result - sigmoid(k, sampleScore(data, s, weights));
            e += d * d;
        }
        return e;
    });
    return sum / double(data.samples.size());
}

// The error is smooth with one minimum in K: a golden-section search.
double fitScale(const Data& data, const Weights& weights, int threads) {
    double low = 0.05, high = 10;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double ea = meanError(data, weights, a, threads), eb = meanError(data, weights, b, threads);
    while (high - low > 1e-4) {
        if (ea < eb) {
            high = b;
            b = a;
            eb = ea;
            a = high - ratio * (high - low);
            ea = meanError(data, weights, a, threads);
        } else {
            low = a;
            a = b;
            ea = eb;
            b = low + ratio * (high - low);
            eb = meanError(data, weights, b, threads);
        }
    }
    return (low + high) / 2;
}

// How much each weight of each phase is seen: its counts shared out by phase.
Weights weightSupport(const Data& data) {
    Weights support(2 * WeightCount, 0);
    for (const Sample& s : data.samples)
        for (uint32_t i = s.first; i < s.first + s.terms; ++i) {
            const Term& t = data.terms[i];
            support[2 * t.weight] += std::abs(t.count) * double(s.phase) / PhaseMaximum;
            support[2 * t.weight + 1] += std::abs(t.count) * double(PhaseMaximum - s.phase) / PhaseMaximum;
        }
    return support;
}

// The squares of a piece-square table that a piece can stand on.
bool usedSquare(int type, int s) { return type != Pawn || (s >= 8 && s < 56); }

double tableMean(const Weights& weights, int type, int phase) {
    double sum = 0;
    int squares = 0;
    for (int s = 0; s < 64; ++s)
        if (usedSquare(type, s)) {
            sum += weights[2 * (PieceSquareWeight + type * 64 + s) + phase];
            ++squares;
        }
    return sum / squares;
}

// Puts each table's mean back where it started, into the piece's value
// where that is free to move.
void keepTableMeans(Weights& weights, const double (&means)[6][2]) {
    for (int type = King; type <= Queen; ++type)
        for (int phase = 0; phase < 2; ++phase) {
            const double shift = tableMean(weights, type, phase) - means[type][phase];
            for (int s = 0; s < 64; ++s)
                if (usedSquare(type, s))
                    weights[2 * (PieceSquareWeight + type * 64 + s) + phase] -= shift;
            const bool anchored = type == King || (type == Pawn && phase == 0);
            if (!anchored)
                weights[2 * (PawnValueWeight + type - Pawn) + phase] += shift;
        }
}

// The gradient of the mean squared error, into gradient.
void errorGradient(const Data& data, const Weights& weights, double k, int threads, Weights& gradient) {
    std::vector<Weights> parts(size_t(threads), Weights(weights.size(), 0));
    overSamples(data, threads, [&](int t, size_t begin, size_t end) {
        Weights& g = parts[size_t(t)];
        for (size_t i = begin; i < end; ++i) {
            const Sample& s = data.samples[i];
            const double p = sigmoid(k, sampleScore(data, s, weights));
            // d(r - p)^2 / d score, shared out between the phases.
            const double d = -2 * (s.result - p) * p * (1 - p) * k / 400;
            const double mg = d * s.phase / PhaseMaximum;
            const double eg = d * (PhaseMaximum - s.phase) / PhaseMaximum * s.scale / ScaleFull;
            for (uint32_t j = s.first; j < s.first + s.terms; ++j) {
                const Term& term = data.terms[j];
                g[2 * term.weight] += mg * term.count;
                g[2 * term.weight + 1] += eg * term.count;
            }
        }
        return 0.0;
    });
    std::fill(gradient.begin(), gradient.end(), 0);
    for (const Weights& g : parts)
        for (size_t i = 0; i < g.size(); ++i)
            gradient[i] += g[i] / double(data.samples.size());
}

bool writeSource(const char* file, const Weights& weights) {
    std::FILE* out = file ? std::fopen(file, "w") : stdout;
    if (!out)
        return false;
    std::fprintf(out,
                 "// The full evaluation's weights, (midgame, endgame) in centipawns, in the\n"
                 "// order of the Weight enumeration: written by trovik-tools tune.\n"
                 "#include \"eval/eval.h\"\n\n// clang-format off\n"
                 "const WeightPair FullWeights[WeightCount] = {\n");
    for (int g = 0; g < WeightGroupCount; ++g) {
        const WeightGroup& group = WeightGroups[g];
        std::fprintf(out, "    // %s\n", group.name);
        for (int i = 0; i < group.count; ++i) {
            const int w = group.first + i;
            std::fprintf(out, "%s{%d, %d},%s", i % 8 == 0 ? "    " : "", int(std::lround(weights[2 * w])),
                         int(std::lround(weights[2 * w + 1])), i % 8 == 7 || i == group.count - 1 ? "\n" : " ");
        }
    }
    std::fprintf(out, "};\n// clang-format on\n");
    return file ? std::fclose(out) == 0 : std::fflush(out) == 0;
}

int usage() {
    std::printf(
        "usage: trovik-tools tune [-i ITERATIONS] [-t THREADS] [-r RATE] [-m SUPPORT] [-l PULL] [-v FILE] [-o OUTPUT]\n"
        "       FILE\n"
        "  -i iterations of gradient descent (1000), -t threads (4), -r Adam's step (1),\n"
        "  -m the fewest positions a weight is tuned on (1000), -l the pull of each weight\n"
        "  toward its value at the start, added to the error as PULL / 2 * (w - w0)^2 (0),\n"
        "  -v held-out positions to report the error on, -o the new src/eval/weights.cpp\n"
        "  (standard output when not given)\n");
    return 2;
}

}  // namespace

int runTune(int argc, char** argv) {
    long iterations = 1000, threads = 4;
    double rate = 1, minSupport = 1000, pull = 0;
    const char* output = nullptr;
    const char* heldOut = nullptr;
    const char* file = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (argv[i][0] != '-') {
            if (file)
                return usage();
            file = argv[i];
            continue;
        }
        if (i + 1 >= argc || !argv[i][1] || argv[i][2])
            return usage();
        const char* value = argv[++i];
        switch (argv[i - 1][1]) {
        case 'i': iterations = std::max(0L, std::atol(value)); break;
        case 't': threads = std::clamp(std::atol(value), 1L, 256L); break;
        case 'r': rate = std::atof(value); break;
        case 'm': minSupport = std::atof(value); break;
        case 'l': pull = std::atof(value); break;
        case 'o': output = value; break;
        case 'v': heldOut = value; break;
        default: return usage();
        }
    }
    if (!file)
        return usage();
    const auto start = std::chrono::steady_clock::now();
    Data data;
    long lines = 0;
    if (!loadData(file, data, lines) || data.samples.empty()) {
        std::fprintf(stderr, "tune: no positions read from %s\n", file);
        return 1;
    }
    const int t = int(threads);
    Weights weights(2 * WeightCount);
    for (int w = 0; w < WeightCount; ++w) {
        weights[2 * w] = FullWeights[w].mg;
        weights[2 * w + 1] = FullWeights[w].eg;
    }
    const double k = fitScale(data, weights, t);
    const double before = meanError(data, weights, k, t);
    // Positions of other games, never tuned on: the error there tells
    // whether the weights learnt the games or only these positions.
    Data check;
    long checkLines = 0;
    if (heldOut && (!loadData(heldOut, check, checkLines) || check.samples.empty())) {
        std::fprintf(stderr, "tune: no positions read from %s\n", heldOut);
        return 1;
    }
    if (heldOut)
        std::fprintf(stderr, "Held-out error before: %.6f\n", meanError(check, weights, k, t));
    std::vector<bool> tuned(weights.size());
    const Weights support = weightSupport(data);
    int tunedCount = 0;
    for (size_t j = 0; j < weights.size(); ++j) {
        tuned[j] = support[j] >= minSupport && j != 2 * PawnValueWeight;
        tunedCount += tuned[j];
    }
    double means[6][2];
    for (int type = King; type <= Queen; ++type)
        for (int phase = 0; phase < 2; ++phase)
            means[type][phase] = tableMean(weights, type, phase);
    std::fprintf(stderr, "Positions: %zu of %ld lines\nWeights tuned: %d of %d\nScale K: %.4f\nError before: %.6f\n",
                 data.samples.size(), lines, tunedCount, 2 * WeightCount, k, before);

    // Adam: a step of about `rate` centipawns a weight, shrinking as the
    // gradient's sign settles.
    Weights gradient(weights.size()), moment(weights.size(), 0), power(weights.size(), 0);
    const Weights initial = weights;
    constexpr double Beta1 = 0.9, Beta2 = 0.999, Epsilon = 1e-12;
    for (long i = 1; i <= iterations; ++i) {
        errorGradient(data, weights, k, t, gradient);
        for (size_t j = 0; j < weights.size(); ++j) {
            if (!tuned[j])
                continue;
            // The pull toward the weights it started from: a weight that the
            // positions hardly tell apart from others stays near its value.
            gradient[j] += pull * (weights[j] - initial[j]);
            moment[j] = Beta1 * moment[j] + (1 - Beta1) * gradient[j];
            power[j] = Beta2 * power[j] + (1 - Beta2) * gradient[j] * gradient[j];
            const double m = moment[j] / (1 - std::pow(Beta1, double(i)));
            const double v = power[j] / (1 - std::pow(Beta2, double(i)));
            weights[j] -= rate * m / (std::sqrt(v) + Epsilon);
        }
        keepTableMeans(weights, means);
        if (i % 100 == 0)
            std::fprintf(stderr, "Iteration %ld: error %.6f\n", i, meanError(data, weights, k, t));
    }
    for (double& w : weights)
        w = std::round(w);
    const double after = meanError(data, weights, k, t);
    if (heldOut)
        std::fprintf(stderr, "Held-out error after: %.6f\n", meanError(check, weights, k, t));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1e3;
    std::fprintf(stderr, "Error after: %.6f\nTime: %.1f s\n", after, seconds);
    return writeSource(output, weights) ? 0 : 1;
}
