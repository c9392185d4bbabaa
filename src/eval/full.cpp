// The full evaluation: tapered pairs from one table of weights, counted into
// a trace when the tuner or a test asks for one.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "eval/eval.h"

bool fullEvaluation = false;

const WeightGroup WeightGroups[] = {
    {"Material", PawnValueWeight, 5},
    {"Isolated pawns", PawnIsolatedWeight, 1},
    {"Doubled pawns", PawnDoubledWeight, 1},
    {"Passed pawns", PassedPawnWeight, 6},
    {"Rook behind passed pawn", RookBehindPassedWeight, 1},
    {"Rook on half-open file", RookHalfOpenWeight, 1},
    {"Rook on open file", RookOpenWeight, 1},
    {"Bishop pair", BishopPairWeight, 1},
    {"King shelter", ShelterPawnWeight, 2},
    {"Knight mobility", KnightMobilityWeight, 9},
    {"Bishop mobility", BishopMobilityWeight, 14},
    {"Rook mobility", RookMobilityWeight, 15},
    {"Queen mobility", QueenMobilityWeight, 28},
    {"Backward pawns", PawnBackwardWeight, 1},
    {"Supported pawns", PawnSupportedWeight, 6},
    {"Pawns side by side", PawnPhalanxWeight, 6},
    {"Passed pawn, free", PassedFreeWeight, 6},
    {"Passed pawn, safe path", PassedSafeWeight, 6},
    {"Passed pawn, guarded", PassedGuardedWeight, 6},
    {"Passed pawn, our king", PassedOurKingWeight, 6},
    {"Passed pawn, their king", PassedTheirKingWeight, 6},
    {"Unstoppable pawn", PassedUnstoppableWeight, 1},
    {"King attack", KingAttackWeight, 7},
    {"King shelter by file", ShelterFileWeight, 28},
    {"Pawn storm", StormWeight, 7},
    {"King on open file", KingOpenFileWeight, 1},
    {"King on half-open file", KingHalfOpenFileWeight, 1},
    {"Knight outpost", KnightOutpostWeight, 1},
    {"Bishop outpost", BishopOutpostWeight, 1},
    {"Rook on seventh", RookSeventhWeight, 1},
    {"Minor behind pawn", MinorBehindPawnWeight, 1},
    {"Threat by pawn", ThreatByPawnWeight, 4},
    {"Threat by minor", ThreatByMinorWeight, 2},
    {"Threat by rook", ThreatByRookWeight, 1},
    {"Hanging", HangingWeight, 5},
    {"Tempo", TempoWeight, 1},
    {"King squares", PieceSquareWeight + King * 64, 64},
    {"Pawn squares", PieceSquareWeight + Pawn * 64, 64},
    {"Knight squares", PieceSquareWeight + Knight * 64, 64},
    {"Bishop squares", PieceSquareWeight + Bishop * 64, 64},
    {"Rook squares", PieceSquareWeight + Rook * 64, 64},
    {"Queen squares", PieceSquareWeight + Queen * 64, 64},
};
const int WeightGroupCount = int(std::size(WeightGroups));

namespace {

// As in the stepped evaluation: far inside the mate scores.
constexpr int EvaluationLimit = 7000;

constexpr Bitboard LightSquares = 0xAA55AA55AA55AA55ull;
constexpr Bitboard DarkSquares = 0x55AA55AA55AA55AAull;

// Black reads White's tables with the ranks mirrored.
template <Colour Us> constexpr int mirrored(int s) { return Us == White ? s : s ^ 56; }

// The square a king in the middle of castling is scored on: where it lands.
constexpr int kingTableSquare(int s) {
    switch (s) {
    case PseudoWhiteLong: return C1;
    case PseudoWhiteShort: return G1;
    case PseudoBlackLong: return C8;
    case PseudoBlackShort: return G8;
    default: return s;
    }
}

// Sums the weights that apply, White's plus and Black's minus; with a trace
// it also counts them.
template <bool Tracing> struct Tally {
    int mg = 0, eg = 0;
    EvalTrace* trace = nullptr;

    template <Colour Us> void add(int weight, int times = 1) {
        const WeightPair w = FullWeights[weight];
        if constexpr (Us == White) {
            mg += w.mg * times;
            eg += w.eg * times;
        } else {
            mg -= w.mg * times;
            eg -= w.eg * times;
        }
        if constexpr (Tracing)
            trace->count[weight][Us] += int16_t(times);
    }
};

template <Colour Us> constexpr int pieceSquare(int type, int s) {
    return PieceSquareWeight + type * 64 + mirrored<Us>(s);
}

// The row of s as a set.
constexpr Bitboard rowMask(int s) { return Rank8 >> (8 * rowOf(s)); }

// The passed pawns that count as such (the front one of doubled pawns), and
// those alone on their files, which a rook behind makes stronger.
struct PassedPawns {
    Bitboard passed, lone;
};

// Isolated, doubled, backward, supported and side-by-side pawns, and the
// passed pawns' rank.
template <Colour Us, bool Tracing> void pawnTerms(Tally<Tracing>& tally, PassedPawns& out) {
    const Bitboard ourPawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard theirPawns = pos.pieces[pieceCode(Pawn, Them<Us>)];
    const Bitboard* ahead = Us == White ? FileAboveMask : FileBelowMask;
    const Bitboard* passed = Us == White ? WhitePassedMask : BlackPassedMask;
    const Bitboard ourCover = attacksTowardA<Us>(ourPawns) | attacksTowardH<Us>(ourPawns);
    const Bitboard theirCover = attacksTowardA<Them<Us>>(theirPawns) | attacksTowardH<Them<Us>>(theirPawns);
    out = {0, 0};
    for (Bitboard b = ourPawns; b;) {
        const int s = popLowest(b);
        tally.template add<Us>(PawnValueWeight);
        tally.template add<Us>(pieceSquare<Us>(Pawn, s));
        const int advance = Us == White ? 7 - rowOf(s) : rowOf(s);
        const Bitboard neighbours = ourPawns & NeighbourFilesMask[s];
        if (!neighbours)
            tally.template add<Us>(PawnIsolatedWeight);
        else if (!(neighbours & ~passed[s]) && (theirCover & pushed<Us>(SquareMask[s])))
            // Its neighbours have all gone past it, and a pawn guards the
            // square it would step to.
            tally.template add<Us>(PawnBackwardWeight);
        if (ourCover & SquareMask[s])
            tally.template add<Us>(PawnSupportedWeight + advance - 1);
        if (neighbours & rowMask(s))
            tally.template add<Us>(PawnPhalanxWeight + advance - 1);
        const bool free = !(theirPawns & passed[s]);
        if (ourPawns & SameFileMask[s]) {
            tally.template add<Us>(PawnDoubledWeight);
            if (free && !(ourPawns & ahead[s])) {
                tally.template add<Us>(PassedPawnWeight + advance - 1);
                out.passed |= SquareMask[s];
            }
        } else if (free) {
            tally.template add<Us>(PassedPawnWeight + advance - 1);
            out.passed |= SquareMask[s];
            out.lone |= SquareMask[s];
        }
    }
}

// The pawns' part of the score, cached by the two pawn sets as the stepped
// evaluation caches its own: most moves leave every pawn where it stood.
struct FullPawnEntry {
    Bitboard pawns[2];
    PassedPawns passed[2];
    int32_t mg, eg;
};

constexpr int FullPawnEntryBits = 11;
thread_local constinit FullPawnEntry fullPawnTable[1 << FullPawnEntryBits]{};

const FullPawnEntry& fullPawnEntry() {
    const Bitboard white = pos.pieces[WhitePawn], black = pos.pieces[BlackPawn];
    const uint64_t mixed = white * 0x9E3779B97F4A7C15ull ^ black * 0xC2B2AE3D27D4EB4Full;
    FullPawnEntry& entry = fullPawnTable[mixed >> (64 - FullPawnEntryBits)];
    // The zero entry, a board without pawns, is right as it stands.
    if (entry.pawns[White] != white || entry.pawns[Black] != black) {
        Tally<false> tally;
        pawnTerms<White>(tally, entry.passed[White]);
        pawnTerms<Black>(tally, entry.passed[Black]);
        entry.pawns[White] = white;
        entry.pawns[Black] = black;
        entry.mg = tally.mg;
        entry.eg = tally.eg;
    }
    return entry;
}

// The king's wing: a king on f1 to h1 (a1 to c1) not shut in by its own
// rook, with its pawns before it.
template <Colour Us, bool Tracing> void shelterTerms(Tally<Tracing>& tally) {
    constexpr Bitboard KingSide = bitOf(mirrored<Us>(F1)) | bitOf(mirrored<Us>(G1)) | bitOf(mirrored<Us>(H1));
    constexpr Bitboard QueenSide = bitOf(mirrored<Us>(A1)) | bitOf(mirrored<Us>(B1)) | bitOf(mirrored<Us>(C1));
    constexpr Bitboard KingSideWall = bitOf(mirrored<Us>(F2)) | bitOf(mirrored<Us>(G2)) | bitOf(mirrored<Us>(H2));
    constexpr Bitboard KingSideCorner = bitOf(mirrored<Us>(G2)) | bitOf(mirrored<Us>(H2));
    constexpr Bitboard QueenSideWall = bitOf(mirrored<Us>(A2)) | bitOf(mirrored<Us>(B2)) | bitOf(mirrored<Us>(C2));
    constexpr Bitboard QueenSideCorner = bitOf(mirrored<Us>(A2)) | bitOf(mirrored<Us>(B2));

    const Bitboard kingArea = SquareMask[pos.kingSquare[Us]];
    const Bitboard pawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard rooks = pos.pieces[pieceCode(Rook, Us)];
    if ((kingArea & KingSide) && !(rooks & KingSide)) {
        if (int n = std::popcount(pawns & KingSideWall))
            tally.template add<Us>(ShelterPawnWeight, n);
        if (pawns & KingSideCorner)
            tally.template add<Us>(ShelterCornerWeight);
    }
    if ((kingArea & QueenSide) && !(rooks & QueenSide)) {
        if (int n = std::popcount(pawns & QueenSideWall))
            tally.template add<Us>(ShelterPawnWeight, n);
        if (pawns & QueenSideCorner)
            tally.template add<Us>(ShelterCornerWeight);
    }
}

template <Colour Us> Bitboard pawnAttacks() {
    const Bitboard pawns = pos.pieces[pieceCode(Pawn, Us)];
    return attacksTowardA<Us>(pawns) | attacksTowardH<Us>(pawns);
}

// What each side's men attack, filled as the pieces are scored: the terms
// that weigh one side's men against the other's attacks come after both.
struct Attacks {
    Bitboard pawns[2], minors[2], rooks[2], all[2];
};

// The king's square, where a castling king lands.
template <Colour Us> int kingSquareOf() { return kingTableSquare(pos.kingSquare[Us]); }

int distance(int a, int b) { return std::max(std::abs(rowOf(a) - rowOf(b)), std::abs(fileOf(a) - fileOf(b))); }

// Every piece's terms but the pawn structure's.
template <Colour Us, bool Tracing> void pieceTerms(Tally<Tracing>& tally, const PassedPawns& passed, Attacks& attacks) {
    const Bitboard* behind = Us == White ? FileBelowMask : FileAboveMask;
    const Bitboard ourPawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard theirPawns = pos.pieces[pieceCode(Pawn, Them<Us>)];
    const Bitboard ourRooks = pos.pieces[pieceCode(Rook, Us)];
    // Where a piece may go and stay: not onto our own men, not where a pawn
    // takes it.
    const Bitboard theirPawnCover = pawnAttacks<Them<Us>>();
    const Bitboard mobilityArea = ~pos.occupiedBy[Us] & ~theirPawnCover;
    const Bitboard ourPawnCover = pawnAttacks<Us>();
    Bitboard attacked = ourPawnCover | KingAttacks[pos.kingSquare[Us]];
    Bitboard minors = 0;
    // The enemy king's squares and the attack on them.
    const Bitboard kingZone = KingAttacks[pos.kingSquare[Them<Us>]] | SquareMask[kingSquareOf<Them<Us>>()];
    int attackers = 0, units = 0;
    const auto attack = [&](Bitboard targets, int unit) {
        if (const Bitboard hits = targets & kingZone) {
            ++attackers;
            units += unit * std::popcount(hits);
        }
    };
    // A minor piece on the fourth to sixth rank, guarded by a pawn, where no
    // enemy pawn can ever attack it.
    const Bitboard* passedMask = Us == White ? WhitePassedMask : BlackPassedMask;
    const auto outpost = [&](int s) {
        const int advance = Us == White ? 7 - rowOf(s) : rowOf(s);
        return advance >= 3 && advance <= 5 && (ourPawnCover & SquareMask[s]) &&
               !(theirPawns & passedMask[s] & NeighbourFilesMask[s]);
    };
    const auto behindPawn = [&](int s) {
        return (pos.pieces[WhitePawn] | pos.pieces[BlackPawn]) & pushed<Us>(SquareMask[s]);
    };

    tally.template add<Us>(pieceSquare<Us>(King, kingTableSquare(pos.kingSquare[Us])));
    shelterTerms<Us>(tally);

    // Knights and bishops: the same terms, each with its own weights.
    const auto minorTerms = [&](int type, auto attacksFrom, int value, int mobility, int outpostWeight) {
        for (Bitboard b = pos.pieces[pieceCode(type, Us)]; b;) {
            const int s = popLowest(b);
            const Bitboard targets = attacksFrom(s);
            minors |= targets;
            attack(targets, 2);
            tally.template add<Us>(value);
            tally.template add<Us>(pieceSquare<Us>(type, s));
            tally.template add<Us>(mobility + std::popcount(targets & mobilityArea));
            if (outpost(s))
                tally.template add<Us>(outpostWeight);
            if (behindPawn(s))
                tally.template add<Us>(MinorBehindPawnWeight);
        }
    };
    const auto knightAttacks = [](int s) { return KnightAttacks[s]; };
    minorTerms(Knight, knightAttacks, KnightValueWeight, KnightMobilityWeight, KnightOutpostWeight);
    minorTerms(Bishop, bishopAttacks, BishopValueWeight, BishopMobilityWeight, BishopOutpostWeight);
    const Bitboard bishops = pos.pieces[pieceCode(Bishop, Us)];
    if ((bishops & LightSquares) && (bishops & DarkSquares))
        tally.template add<Us>(BishopPairWeight);

    constexpr Bitboard Seventh = Us == White ? Rank7 : Rank2, Eighth = Us == White ? Rank8 : Rank1;
    const bool seventhMatters = (theirPawns & Seventh) || (SquareMask[kingSquareOf<Them<Us>>()] & Eighth);
    Bitboard rookTargets = 0;
    for (Bitboard b = ourRooks; b;) {
        const int s = popLowest(b);
        const Bitboard targets = rookAttacks(s);
        rookTargets |= targets;
        attack(targets, 3);
        if (seventhMatters && (SquareMask[s] & Seventh))
            tally.template add<Us>(RookSeventhWeight);
        tally.template add<Us>(RookValueWeight);
        tally.template add<Us>(pieceSquare<Us>(Rook, s));
        tally.template add<Us>(RookMobilityWeight + std::popcount(targets & mobilityArea));
        if (!(ourPawns & SameFileMask[s]))
            tally.template add<Us>(theirPawns & SameFileMask[s] ? RookHalfOpenWeight : RookOpenWeight);
    }
    for (Bitboard b = passed.lone; b;)
        if (ourRooks & behind[popLowest(b)])
            tally.template add<Us>(RookBehindPassedWeight);

    for (Bitboard b = pos.pieces[pieceCode(Queen, Us)]; b;) {
        const int s = popLowest(b);
        const Bitboard targets = queenAttacks(s);
        attacked |= targets;
        attack(targets, 5);
        tally.template add<Us>(QueenValueWeight);
        tally.template add<Us>(pieceSquare<Us>(Queen, s));
        tally.template add<Us>(QueenMobilityWeight + std::popcount(targets & mobilityArea));
    }
    if (units)
        tally.template add<Us>(KingAttackWeight + std::min(attackers, 7) - 1, units);
    attacks.pawns[Us] = ourPawnCover;
    attacks.minors[Us] = minors;
    attacks.rooks[Us] = rookTargets;
    attacks.all[Us] = attacked | minors | rookTargets;
}

// The pawns before our king on its file and the two beside it, ours and
// theirs, and the files there that have lost their pawns.
template <Colour Us, bool Tracing> void kingTerms(Tally<Tracing>& tally) {
    const Bitboard* ahead = Us == White ? FileAboveMask : FileBelowMask;
    const Bitboard ourPawns = pos.pieces[pieceCode(Pawn, Us)];
    const Bitboard theirPawns = pos.pieces[pieceCode(Pawn, Them<Us>)];
    const int king = kingSquareOf<Us>();
    const int kingRank = Us == White ? 7 - rowOf(king) : rowOf(king);
    const int middle = std::clamp(fileOf(king), 1, 6);
    // The nearest of a set of squares on one file before the king.
    const auto nearest = [](Bitboard b) { return Us == White ? lowestSquare(b) : std::countl_zero(b); };
    for (int file = middle - 1; file <= middle + 1; ++file) {
        const Bitboard before = ahead[8 * rowOf(king) + file];
        const Bitboard ours = ourPawns & before, theirs = theirPawns & before;
        const int edge = std::min(file, 7 - file);
        const auto stepsTo = [&](int s) { return (Us == White ? 7 - rowOf(s) : rowOf(s)) - kingRank; };
        tally.template add<Us>(ShelterFileWeight + 7 * edge + (ours ? stepsTo(nearest(ours)) : 0));
        tally.template add<Us>(StormWeight + (theirs ? stepsTo(nearest(theirs)) : 0));
        const Bitboard squares = SameFileMask[file] | SquareMask[file];
        if (!(ourPawns & squares))
            tally.template add<Us>(theirPawns & squares ? KingHalfOpenFileWeight : KingOpenFileWeight);
    }
}

// Enemy men that our pawns, lesser pieces or anything at all attack, the
// last when nothing defends them.
template <Colour Us, bool Tracing> void threatTerms(Tally<Tracing>& tally, const Attacks& attacks) {
    constexpr Colour They = Them<Us>;
    // Most of these sets are empty: they are counted only when they are not.
    const auto count = [&](int weight, Bitboard targets) {
        if (targets)
            tally.template add<Us>(weight, std::popcount(targets));
    };
    for (int type = Knight; type <= Queen; ++type)
        count(ThreatByPawnWeight + type - Knight, pos.pieces[pieceCode(type, They)] & attacks.pawns[Us]);
    for (int type = Rook; type <= Queen; ++type)
        count(ThreatByMinorWeight + type - Rook, pos.pieces[pieceCode(type, They)] & attacks.minors[Us]);
    count(ThreatByRookWeight, pos.pieces[pieceCode(Queen, They)] & attacks.rooks[Us]);
    if (const Bitboard loose = attacks.all[Us] & ~attacks.all[They] & pos.occupiedBy[They])
        for (int type = Pawn; type <= Queen; ++type)
            count(HangingWeight + type - Pawn, pos.pieces[pieceCode(type, They)] & loose);
}

// Whether the side has a knight, bishop, rook or queen.
template <Colour Us> bool hasPieces() {
    return pos.pieces[pieceCode(Knight, Us)] | pos.pieces[pieceCode(Bishop, Us)] | pos.pieces[pieceCode(Rook, Us)] |
           pos.pieces[pieceCode(Queen, Us)];
}

// What a passed pawn is worth beyond its rank: the way ahead free and safe,
// a guard beside it, the two kings near the square in front or far from it,
// and in a pawn ending a pawn that the enemy king can no longer catch.
template <Colour Us, bool Tracing> void passedTerms(Tally<Tracing>& tally, Bitboard passed, const Attacks& attacks) {
    const Bitboard* ahead = Us == White ? FileAboveMask : FileBelowMask;
    const int ourKing = kingSquareOf<Us>(), theirKing = kingSquareOf<Them<Us>>();
    const bool pawnEnding = !hasPieces<Them<Us>>();
    for (Bitboard b = passed; b;) {
        const int s = popLowest(b);
        const int advance = Us == White ? 7 - rowOf(s) : rowOf(s);
        const int front = Us == White ? s - 8 : s + 8;
        const int rank = advance - 1;
        if (!(pos.occupied & SquareMask[front]))
            tally.template add<Us>(PassedFreeWeight + rank);
        if (!(attacks.all[Them<Us>] & ahead[s]))
            tally.template add<Us>(PassedSafeWeight + rank);
        if (attacks.all[Us] & SquareMask[s])
            tally.template add<Us>(PassedGuardedWeight + rank);
        tally.template add<Us>(PassedOurKingWeight + rank, distance(ourKing, front));
        tally.template add<Us>(PassedTheirKingWeight + rank, distance(theirKing, front));
        if (pawnEnding && !(pos.occupied & ahead[s])) {
            // The rule of the square: the pawn on its first step may move two.
            const int promotion = Us == White ? fileOf(s) : 56 + fileOf(s);
            const int steps = std::min(7 - advance, 5);
            const int reach = distance(theirKing, promotion) - (pos.sideToMove == Them<Us> ? 1 : 0);
            if (reach > steps)
                tally.template add<Us>(PassedUnstoppableWeight);
        }
    }
}

template <bool Tracing> void allTerms(Tally<Tracing>& tally, const PassedPawns (&passed)[2]) {
    Attacks attacks;
    pieceTerms<White>(tally, passed[White], attacks);
    pieceTerms<Black>(tally, passed[Black], attacks);
    passedTerms<White>(tally, passed[White].passed, attacks);
    passedTerms<Black>(tally, passed[Black].passed, attacks);
    kingTerms<White>(tally);
    kingTerms<Black>(tally);
    threatTerms<White>(tally, attacks);
    threatTerms<Black>(tally, attacks);
    if (pos.sideToMove == White)
        tally.template add<White>(TempoWeight);
    else
        tally.template add<Black>(TempoWeight);
}

// The pieces of a side in the material count's units, and its pawns.
template <Colour Us> int pieceUnits() {
    return 3 * std::popcount(pos.pieces[pieceCode(Knight, Us)] | pos.pieces[pieceCode(Bishop, Us)]) +
           5 * std::popcount(pos.pieces[pieceCode(Rook, Us)]) + 9 * std::popcount(pos.pieces[pieceCode(Queen, Us)]);
}

// The plies toward the fifty-move draw. Until the first capture or pawn
// move since the setup, the set-up text's clock runs on below the draw
// rules' own count, which starts at the setup.
int fiftyMoveClock() {
    if (!pos.historyTop)
        return 0;
    const int clock = pos.historyTop->halfmoveClock;
    return clock == pos.historyTop - pos.history ? clock + pos.clockAtSetup : clock;
}

// How much of the endgame score stands when the side ahead in it (White
// when eg > 0) has material that cannot win, in 64ths.
int endgameScale(int eg, int phase) {
    // Toward the fifty-move draw, past the first 20 moves without a capture
    // or a pawn move.
    const int clock = fiftyMoveClock();
    const int toFifty = clock > 40 ? std::max(0, 100 - clock) : 60;
    // Every ending below has little material left.
    if (eg == 0 || phase > 20)
        return ScaleFull * toFifty / 60;
    const Colour strong = eg > 0 ? White : Black, weak = Colour(strong ^ 1);
    const int strongPieces = strong == White ? pieceUnits<White>() : pieceUnits<Black>();
    const int weakPieces = strong == White ? pieceUnits<Black>() : pieceUnits<White>();
    const Bitboard strongPawns = pos.pieces[pieceCode(Pawn, strong)];
    const Bitboard weakPawns = pos.pieces[pieceCode(Pawn, weak)];
    int scale = ScaleFull;
    const auto only = [](Colour c, int type) {
        for (int t = Knight; t <= Queen; ++t)
            if (t != type && pos.pieces[pieceCode(t, c)])
                return false;
        return std::popcount(pos.pieces[pieceCode(type, c)]) == 1;
    };
    if (!strongPawns && strongPieces - weakPieces <= 3)
        scale = 6;  // a minor piece up or less, and no pawn to make a queen
    else if (only(White, Bishop) && only(Black, Bishop)) {
        const Bitboard bishops = pos.pieces[WhiteBishop] | pos.pieces[BlackBishop];
        if ((bishops & LightSquares) && (bishops & DarkSquares))
            scale = 24;  // bishops of opposite colours
    } else if (only(White, Rook) && only(Black, Rook) && std::popcount(strongPawns) == std::popcount(weakPawns) + 1) {
        constexpr Bitboard QueenSide = 0xF0F0F0F0F0F0F0F0ull;
        const Bitboard pawns = strongPawns | weakPawns;
        if (!(pawns & QueenSide) || !(pawns & ~QueenSide))
            scale = 40;  // a rook ending a pawn up, every pawn on one wing
    }
    return scale * toFifty / 60;
}

int phaseOfBoard() {
    const int pawns = std::popcount(pos.pieces[WhitePawn] | pos.pieces[BlackPawn]);
    return std::min(int(pos.material) - pawns, PhaseMaximum);
}

// Truncates toward zero, so that a score and its colour-reversed twin's are
// exact negatives.
int blend(int mg, int eg, int phase, int scale) {
    return (mg * phase + eg * scale / ScaleFull * (PhaseMaximum - phase)) / PhaseMaximum;
}

int16_t forSideToMove(int score) {
    score = std::clamp(score, -EvaluationLimit, EvaluationLimit);
    return int16_t(pos.sideToMove == White ? score : -score);
}

}  // namespace

int16_t fullEvaluate() {
    if (insufficientMaterial())
        return 0;
    const FullPawnEntry& pawns = fullPawnEntry();
    Tally<false> tally;
    tally.mg = pawns.mg;
    tally.eg = pawns.eg;
    allTerms(tally, pawns.passed);
    const int phase = phaseOfBoard();
    return forSideToMove(blend(tally.mg, tally.eg, phase, endgameScale(tally.eg, phase)));
}

uint64_t fullPawnCacheBytes() { return sizeof fullPawnTable; }

int16_t traceEvaluation(EvalTrace& trace) {
    std::memset(trace.count, 0, sizeof trace.count);
    trace.phase = phaseOfBoard();
    Tally<true> tally;
    tally.trace = &trace;
    PassedPawns passed[2];
    pawnTerms<White>(tally, passed[White]);
    pawnTerms<Black>(tally, passed[Black]);
    allTerms(tally, passed);
    trace.scale = endgameScale(tally.eg, trace.phase);
    const int score = blend(tally.mg, tally.eg, trace.phase, trace.scale);
    trace.linear = !insufficientMaterial() && score > -EvaluationLimit && score < EvaluationLimit;
    return insufficientMaterial() ? 0 : forSideToMove(score);
}

int traceScore(const EvalTrace& trace, const WeightPair* weights) {
    int mg = 0, eg = 0;
    for (int w = 0; w < WeightCount; ++w) {
        const int n = trace.count[w][White] - trace.count[w][Black];
        mg += weights[w].mg * n;
        eg += weights[w].eg * n;
    }
    return blend(mg, eg, trace.phase, trace.scale);
}

void describeEvaluation(void (*line)(const char* text)) {
    char text[160];
    if (!fullEvaluation) {
        int white, black;
        sideTotals(white, black);
        line("Full evaluation off: the stepped evaluation, by side");
        std::snprintf(text, sizeof text, "%-24s %8s %8s", "Term", "White", "Black");
        line(text);
        std::snprintf(text, sizeof text, "%-24s %8d %8d", "All terms", white, black);
        line(text);
        std::snprintf(text, sizeof text, "Total evaluation: %d", evaluate());
        line(text);
        return;
    }
    EvalTrace trace;
    const int16_t score = traceEvaluation(trace);
    std::snprintf(text, sizeof text, "%-24s %8s %8s %8s %8s", "Term", "White mg", "White eg", "Black mg", "Black eg");
    line(text);
    for (int g = 0; g < WeightGroupCount; ++g) {
        const WeightGroup& group = WeightGroups[g];
        int sums[2][2] = {};  // by colour, then phase
        for (int w = group.first; w < group.first + group.count; ++w)
            for (int c : {White, Black}) {
                sums[c][0] += FullWeights[w].mg * trace.count[w][c];
                sums[c][1] += FullWeights[w].eg * trace.count[w][c];
            }
        std::snprintf(text, sizeof text, "%-24s %8d %8d %8d %8d", group.name, sums[White][0], sums[White][1],
                      sums[Black][0], sums[Black][1]);
        line(text);
    }
    std::snprintf(text, sizeof text, "Phase %d of %d; endgame scale %d of %d; White's score %d", trace.phase,
                  PhaseMaximum, trace.scale, ScaleFull, traceScore(trace, FullWeights));
    line(text);
    if (insufficientMaterial())
        line("Neither side can mate: a draw");
    std::snprintf(text, sizeof text, "Total evaluation: %d", score);
    line(text);
}
