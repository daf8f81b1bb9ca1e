// The phrase player: mode "Phrase" of the arpeggiator.
#include "engine/content/KZStrataBytes.h"
#include "engine/part/KZStrataArp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bytes of an event record after its start and duration.
constexpr int kEventStatus = 16;
// The record has the start at byte 0 and the duration at 8, both doubles, then the status, two
// data bytes and this flag. Only the first event's flag is read here, for m_passThrough.
constexpr int kEventFlag = 19;

// Marks a dropped phrase in the hand-over pointer.
const std::uint8_t kDropped[1] = {0};

// Phrase units the record's length and times are held to; a shorter loop
// would play its events in a burst.
constexpr double kShortestPhrase = 1.0 / 64.0;
// Also the cap on an event's duration, which may thus run past the end of the loop.
constexpr double kLongestPhrase = 1e6;

// Indices into the sorted held list per held-note count (row) and group.
constexpr std::uint8_t kPatterns[10][4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 2, 1, 2}, {3, 3, 3, 3}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 2, 1, 2}, {3, 4, 3, 4}},
    {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 3, 2, 3}, {4, 5, 4, 5}},
    {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 3, 4, 3}, {5, 6, 5, 6}},
    {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 3, 4, 3}, {5, 6, 7, 6}},
    {{0, 1, 2, 1}, {1, 2, 1, 2}, {3, 4, 5, 4}, {6, 7, 8, 7}},
    {{0, 1, 2, 1}, {1, 2, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 8}},
};

// Groups 0 and 1 share the first cursor.
int cursorOf(int group)
{
    // Gives cursor 0 for groups 0 and 1, 1 for group 2 and 2 for group 3: the three cursors that
    // resetPhraseState clears.
    return group <= 1 ? 0 : group - 1;
}

double readF64(const std::uint8_t* p)
{
    // Copied bytewise because the record need not be aligned for a double; the bytes are taken in
    // the machine's own order.
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float readF32(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Command notes of the channel-15 and channel-16 note events.
enum Command : int {
    // phraseCommand does arithmetic on these numbers, so the pairs and runs must stay consecutive:
    // kUp2 - kUp1 + 1 is a step of 2, and a pattern's group is its distance from kPattern0.
    kFirst = 36,
    kSecond = 37,
    kLast = 38,
    kNextToLast = 39,
    kUp1 = 40,
    kUp2 = 41,
    kDown1 = 42,
    kDown2 = 43,
    kUpSkipFirst1 = 44,
    kUpSkipFirst2 = 45,
    kDownSkipFirst1 = 46,
    kDownSkipFirst2 = 47,
    kPattern0 = 48,
    kPattern3 = 51,
    kRandom = 52,
    kRandomSkipFirst = 53,
    kOctaveUp = 54,
    kOctaveDown = 55,
    kDoubling = 56,
    kDoublingOff = 57,
    kBounce = 58,
    // From here to kPlayWithLast the next odd number does the same as the even one.
    kPlay = 60,
    kPlayWithNext = 62,
    kPlayWithSecondNext = 64,
    kPlayWithNextSkipFirst = 66,
    kPlayWithSecondNextSkipFirst = 68,
    kPlayWithFirst = 70,
    kPlayWithLast = 72,
    kPlayAll = 74,
    kPlayAllButFirst = 75,
    kPlayNumbered = 84,
    kPlayNumberedLast = 94,
    kPlayHighest = 95,
};

} // namespace

// ---- Hand-over ----

void KZStrataArp::setPendingPhrase(const std::uint8_t* block)
{
    // The pointer has three states: null for nothing new, kDropped for a phrase taken away, else a
    // block. A null block is therefore stored as the marker. The release store pairs with the
    // exchange in takePendingPhrase, so the block's bytes are visible there. The block is not
    // copied and must outlive its use.
    m_pendingBlock.store(block ? block : kDropped, std::memory_order_release);
}

void KZStrataArp::dropPhrase()
{
    m_pendingBlock.store(kDropped, std::memory_order_release);
}

const std::uint8_t* KZStrataArp::pendingPhrase() const
{
    // Only looks, without taking; a dropped phrase and an empty hand-over both read as null.
    const std::uint8_t* p = m_pendingBlock.load(std::memory_order_acquire);
    return p == kDropped ? nullptr : p;
}

void KZStrataArp::takePendingPhrase()
{
    // The exchange leaves null behind, so a hand-over is applied once; if two arrive before this
    // call, the later one counts.
    const std::uint8_t* block = m_pendingBlock.exchange(nullptr, std::memory_order_acq_rel);
    if (!block)
        return;
    // Cleared before the block is checked, so that a bad or dropped one leaves no phrase behind.
    m_phrase = nullptr;
    m_phraseCount = 0;
    m_phraseLength = 0.0;
    m_passThrough = false;
    // The marker is a single byte and must not be read as a size; it counts as size 0 and takes
    // the short-block path. The 8 bytes required below are the length and the event count.
    const std::int32_t size = block == kDropped ? 0 : strata::readI32(block);
    if (size < kPhraseOffset + 8) {
        // The phrase went away with its block: the modes that play it stop.
        if (m_running && m_mode >= kModePhrase)
            m_restartPending = true;
        return;
    }
    // The record is read, never written: the count that does not fit it, or
    // that is out of range, is kept here instead.
    m_phrase = block + kPhraseOffset;
    const float length = readF32(m_phrase);
    const std::int32_t count = strata::readI32(m_phrase + 4);
    // Each event takes 24 bytes, so 100 bytes after the header hold 4 events.
    const std::int32_t fits = (size - kPhraseOffset - 8) / 24;
    // A length that is NaN fails these comparisons too, and the phrase then has no events. A count
    // in range but too large for the block is cut to what fits.
    if (count > 0 && count <= kMaxPhraseEvents && length >= kShortestPhrase && length <= kLongestPhrase) {
        m_phraseCount = std::min(count, fits);
        m_phraseLength = length;
    }
    // The count is tested first, since event 0 may only be read if it exists.
    m_passThrough = m_phraseCount > 0 && eventBytes(0)[kEventFlag] == 1;
    if (!m_running || m_mode < kModePhrase)
        return;
    // Leaves the old phrase's notes sounding until phraseStep meets the first note of the new one.
    m_switched = true;
    seekPhrase();
}

// A phrase taken while running goes on at the same place in the new one.
void KZStrataArp::seekPhrase()
{
    if (m_phraseCount == 0)
        return;
    // The loop's length in units of m_position; d is the place within it.
    const double span = m_phraseSpeed * m_phraseLength;
    double d = m_position - m_phraseStart;
    // Steps back in whole multiples of 4 until d is no more than the span: with a span of 4, d =
    // 9.5 becomes 1.5.
    if (std::isfinite(d) && d > span)
        d -= 4.0 * std::ceil((d - span) / 4.0);
    // The start moves on as soon as the last event has played: the place in
    // the loop that is still playing lies a loop back.
    if (std::isfinite(d) && d < 0.0 && span > 0.0) {
        // With a span of 4 and d = -1, one loop back gives d = 3. If the last event starts at 2,
        // none is left, and the branch below moves the start on again to play event 0 of the next
        // loop.
        const double loops = std::ceil(-d / span);
        d += loops * span;
        m_phraseStart -= loops * span;
    }
    int k = 0;
    // Finds the first event not yet passed and so relies on events sorted by start. The 0.01 still
    // catches one that was due just now; the max below then keeps it from being scheduled in the
    // past.
    while (k < m_phraseCount && !(m_phraseSpeed * eventStart(k) > d - 0.01))
        ++k;
    double next;
    if (k < m_phraseCount) {
        next = std::max(m_phraseStart + m_phraseSpeed * eventStart(k), m_position);
    } else {
        k = 0;
        m_phraseStart += span;
        next = m_phraseStart + m_phraseSpeed * eventStart(0);
    }
    m_stepIndex = k;
    scheduleAt(next);
}

// ---- Record ----

double KZStrataArp::eventStart(int k) const
{
    // An index out of range, a negative start and NaN all give 0, and a start beyond the loop is
    // held to its end.
    if (k < 0 || k >= m_phraseCount)
        return 0.0;
    const double s = readF64(eventBytes(k));
    return s >= 0.0 ? std::min(s, m_phraseLength) : 0.0;
}

double KZStrataArp::eventDuration(int k) const
{
    if (k < 0 || k >= m_phraseCount)
        return 0.0;
    const double d = readF64(eventBytes(k) + 8);
    return d >= 0.0 ? std::min(d, kLongestPhrase) : 0.0;
}

double KZStrataArp::swingOffset(double x) const
{
    // A triangle over each half unit: 0 at multiples of 0.5, highest halfway. x = 0.25 gives
    // m_swing / 12, and x = 0.375 half of that.
    double s = std::fmod(x, 0.5);
    if (s > 0.25)
        s = 0.5 - s;
    return std::isfinite(s) ? m_swing * s / 3.0 : 0.0;
}

// ---- Steps ----

void KZStrataArp::phraseStep()
{
    // Plays the one event at m_stepIndex and moves on to the next; it schedules nothing itself.
    if (!m_phrase || m_phraseCount == 0)
        return;
    // An index left over from a longer phrase starts again at the first event.
    if (m_stepIndex < 0 || m_stepIndex >= m_phraseCount)
        m_stepIndex = 0;
    const int k = m_stepIndex;
    const std::uint8_t* e = eventBytes(k) + kEventStatus;
    const int status = e[0];
    const int d1 = e[1];
    const int d2 = e[2];
    // Anything but a note-on passes through with its bytes unchanged.
    if ((status & 0xF0) != 0x90) {
        pushEvent(status, d1, d2);
    } else {
        // Waiting for a note event lets the old notes ring until the new phrase has something to
        // replace them.
        if (m_switched) {
            m_switched = false;
            releaseAllSounding();
        }
        const int n = status & 0x0F;
        // Doubling set by a command lasts through further commands and ends at the first note
        // event on another channel.
        if (n != 14 && n != 15)
            m_doubling = 0;
        const int count = m_heldCount;
        // 64 leaves the held key's velocity as it is: with velocity 100, a d2 of 32 gives 50 and
        // 96 gives 150, held to 127.
        auto vel = [d2](int x) { return std::min(d2 * x / 64, 127); };
        const Held& lowest = m_listB[0];
        const Held& highest = m_listB[std::max(count - 1, 0)];
        const Held& first = m_listA[0];
        const Held& last = m_listA[std::max(count - 1, 0)];
        switch (n) {
        case 9:
            // The status nibble counts from 0, so this is MIDI channel 10: the recorded note plays
            // untransposed and without scale correction, and only its velocity follows the keys.
            playPhraseNote(k, d1, false, vel(lowest.velocity));
            break;
        case 10:
            // Note 60 stands for no transposition: with 48 as the lowest key, a recorded 67 plays
            // 55.
            playPhraseNote(k, lowest.note + d1 - 60, true, vel(lowest.velocity));
            break;
        case 11:
            playPhraseNote(k, highest.note + d1 - 60, true, vel(highest.velocity));
            break;
        case 12:
            playPhraseNote(k, first.note + d1 - 60, true, vel(first.velocity));
            break;
        case 13:
            playPhraseNote(k, last.note + d1 - 60, true, vel(last.velocity));
            break;
        case 14:
        case 15:
            phraseCommand(k, d1, d2, n == 15);
            break;
        default:
            // The remaining channels play the event once for each held key, each transposed from
            // its own note.
            for (int j = 0; j < count; ++j)
                playPhraseNote(k, m_listA[j].note + d1 - 60, true, vel(m_listA[j].velocity));
            break;
        }
    }
    // The start moves only after the event has played, because playPhraseNote derives the note's
    // end from it. After the last event it already points to the next loop.
    ++m_stepIndex;
    if (m_stepIndex > m_phraseCount - 1) {
        m_stepIndex = 0;
        m_phraseStart += m_phraseSpeed * m_phraseLength;
    }
}

void KZStrataArp::playPhraseNote(int k, int note, bool scale, int velocity)
{
    // Notes outside the MIDI range fold by octaves and keep their pitch class: -1 becomes 11, -13
    // becomes 11 and 130 becomes 118.
    if (note < 0)
        note += 12 * ((-note + 11) / 12);
    while (note > 127)
        note -= 12;
    if (scale)
        note = scaleCorrect(note);
    // Swing shifts the end of the note in phrase units, before the speed scales it to a position.
    const double x = eventStart(k) + eventDuration(k);
    const double off = (x + swingOffset(x)) * m_phraseSpeed + m_phraseStart;
    playNote(note, velocity, off);
    // The doubled note is taken from the corrected one but is not corrected itself, and outside
    // the range it is left out, not folded.
    const int doubled = note + m_doubling;
    if (m_doubling != 0 && doubled >= 0 && doubled <= 127)
        playNote(doubled, velocity, off);
}

void KZStrataArp::playHeld(int k, int index, bool chance, int data2)
{
    const int count = m_heldCount;
    // This check is what lets a numbered command ask for more keys than are held; it then plays
    // nothing.
    if (count <= 0 || index < 0 || index >= count)
        return;
    const Held& h = m_listB[index];
    // With chance set, data2 has served as a probability, so the key's own velocity plays
    // unscaled.
    const int velocity = chance ? h.velocity : std::min(data2 * h.velocity / 64, 127);
    playPhraseNote(k, h.note + 12 * m_octaveShift, false, velocity);
}

void KZStrataArp::phraseCommand(int k, int command, int data2, bool chance)
{
    const int n = m_heldCount;
    // A reference: what the commands set here stays in m_noteIndex for the next event. Moving
    // commands return early; those that play come last.
    int& i = m_noteIndex;
    // The second remainder brings negative values round: with 4 keys, -1 becomes 3. Without keys
    // the result is 0, which avoids dividing by zero.
    auto wrap = [n](int x) { return n > 0 ? ((x % n) + n) % n : 0; };
    // A direct move ends the pattern, so that refreshPhraseIndex does not overwrite the index from
    // it.
    auto moves = [this] { m_patternActive = false; };
    switch (command) {
    case kFirst:
        i = 0;
        moves();
        return;
    case kSecond:
        i = std::max(n < 2 ? n - 1 : 1, 0);
        moves();
        return;
    case kLast:
        i = std::max(n - 1, 0);
        moves();
        return;
    case kNextToLast:
        i = std::max(n - 2, 0);
        moves();
        return;
    case kUp1:
    case kUp2:
        i = wrap(i + command - kUp1 + 1);
        moves();
        return;
    case kDown1:
    case kDown2:
        i = wrap(i - (command - kDown1 + 1));
        moves();
        return;
    case kUpSkipFirst1:
    case kUpSkipFirst2:
        i = wrap(i + command - kUpSkipFirst1 + 1);
        // Skips the lowest key on the way up: with 3 keys, 2 goes to 0 and so to 1. The clamp
        // below brings it back to 0 if only one key is held.
        if (i == 0)
            i = 1;
        i = std::max(std::min(i, n - 1), 0);
        moves();
        return;
    case kDownSkipFirst1:
    case kDownSkipFirst2:
        i = wrap(i - (command - kDownSkipFirst1 + 1));
        // On the way down, the lowest key is replaced by the highest: with 4 keys, 1 goes to 3.
        if (i == 0)
            i = std::max(n - 1, 0);
        moves();
        return;
    case kRandom:
        // Subtracting 0.1 keeps a full-scale draw within the list: with 4 keys 3.9 gives index 3.
        i = std::min(static_cast<int>(static_cast<float>(m_random.next()) / 32767.0f * (n - 0.1f)), std::max(n - 1, 0));
        moves();
        return;
    case kRandomSkipFirst:
        i = n <= 1 ? 0
                   : std::min(1 + static_cast<int>(static_cast<float>(m_random.next()) / 32767.0f * (n - 1.1f)), n - 1);
        moves();
        return;
    case kOctaveUp:
        m_octaveShift = std::min(m_octaveShift + 1, 1);
        return;
    case kOctaveDown:
        m_octaveShift = std::max(m_octaveShift - 1, -1);
        return;
    case kDoubling:
        // Data byte 64 is no doubling; 76 doubles 12 semitones up.
        m_doubling = std::max(-24, std::min(data2 - 64, 24));
        return;
    case kDoublingOff:
        m_doubling = 0;
        return;
    case kBounce:
        if (m_bounceDown == 0) {
            // Turns without repeating the end notes: 4 keys give 0 1 2 3 2 1 0 1.
            if (++i > n - 1) {
                i = std::max(n - 2, 0);
                m_bounceDown = 1;
            }
        } else if (--i < 0) {
            m_bounceDown = 0;
            i = n == 1 ? 0 : 1;
        }
        moves();
        return;
    default:
        break;
    }
    if (command >= kPattern0 && command <= kPattern3) {
        const int group = command - kPattern0;
        loadPattern(group, n);
        std::uint8_t& cursor = m_cursor[cursorOf(group)];
        // The index is taken before the cursor moves, so the cursor then points to the entry that
        // comes next.
        i = m_pattern[cursor & 3];
        cursor = static_cast<std::uint8_t>((cursor + 1) & 3);
        m_patternActive = true;
        m_patternGroup = group;
        // Keeps the lowest key out of group 1. This happens with 11 keys, where loadPattern falls
        // back to the row for one key.
        if (group == 1 && n > 1 && i == 0)
            i = 1;
        return;
    }

    // The commands that play.
    if (n <= 0)
        return;
    // Keys may have been released since the index was set.
    i = std::max(std::min(i, n - 1), 0);
    // One draw decides for the whole command, so a chord plays complete or not at all. It uses the
    // velocity of the key at i, even for commands that play other keys.
    if (chance && !velocityChance(true, m_listB[i].velocity, data2))
        return;
    const bool two = n >= 2;
    switch (command) {
    case kPlay:
    case kPlay + 1:
        playHeld(k, i, chance, data2);
        break;
    case kPlayWithNext:
    case kPlayWithNext + 1:
        playHeld(k, i, chance, data2);
        if (two)
            playHeld(k, i + 1 < n ? i + 1 : 0, chance, data2);
        break;
    case kPlayWithSecondNext:
    case kPlayWithSecondNext + 1:
        playHeld(k, i, chance, data2);
        if (two)
            playHeld(k, wrap(i + 2), chance, data2);
        break;
    case kPlayWithNextSkipFirst:
    case kPlayWithNextSkipFirst + 1:
        playHeld(k, i, chance, data2);
        if (two)
            playHeld(k, i + 1 < n ? i + 1 : 1, chance, data2);
        break;
    case kPlayWithSecondNextSkipFirst:
    case kPlayWithSecondNextSkipFirst + 1: {
        playHeld(k, i, chance, data2);
        const int j = wrap(i + 2);
        if (two)
            playHeld(k, j == 0 ? 1 : j, chance, data2);
        break;
    }
    case kPlayWithFirst:
    case kPlayWithFirst + 1:
        playHeld(k, i, chance, data2);
        // At index 0 the lowest key has already played, so it is not struck twice; kPlayWithLast
        // does the same at the top.
        if (two && i >= 1)
            playHeld(k, 0, chance, data2);
        break;
    case kPlayWithLast:
    case kPlayWithLast + 1:
        playHeld(k, i, chance, data2);
        if (two && i < n - 1)
            playHeld(k, n - 1, chance, data2);
        break;
    case kPlayAll:
        for (int j = 0; j < n; ++j)
            playHeld(k, j, chance, data2);
        break;
    case kPlayAllButFirst:
        // A single held key plays all the same, so the command is not silent.
        for (int j = n == 1 ? 0 : 1; j < n; ++j)
            playHeld(k, j, chance, data2);
        break;
    case kPlayHighest:
        playHeld(k, n - 1, chance, data2);
        break;
    default:
        // 84 is the lowest key, 86 the third lowest. Numbers without a command play nothing.
        if (command >= kPlayNumbered && command <= kPlayNumberedLast)
            playHeld(k, command - kPlayNumbered, chance, data2);
        break;
    }
}

void KZStrataArp::loadPattern(int group, int count)
{
    if (count <= 0)
        return;
    // The rows repeat every ten keys, so the count picks one without reading past the table: 10
    // keys use the last row and 11 the first.
    const int row = (count - 1) % 10;
    std::memcpy(m_pattern, kPatterns[row][group & 3], sizeof m_pattern);
}

void KZStrataArp::refreshPhraseIndex()
{
    const int n = m_heldCount;
    // Fits the index to the keys now held; with none it becomes 0.
    m_noteIndex = std::max(std::min(m_noteIndex, n - 1), 0);
    if (m_patternActive && n > 0) {
        loadPattern(m_patternGroup, n);
        // Takes the entry the cursor points to without moving it, so the next pattern command
        // reads the same place.
        m_noteIndex = m_pattern[m_cursor[cursorOf(m_patternGroup)] & 3];
    }
}

void KZStrataArp::resetPhraseState()
{
    // m_octaveShift and m_doubling are not touched and carry over.
    m_noteIndex = 0;
    std::fill_n(m_pattern, 4, std::uint8_t{0});
    std::fill_n(m_cursor, 3, std::uint8_t{0});
    m_patternActive = false;
    m_patternGroup = 0;
    m_bounceDown = 0;
}

bool KZStrataArp::velocityChance(bool flag, int velocity, int probability)
{
    // These cases use up no random number.
    if (!flag || velocity >= 127 || probability >= 127)
        return true;
    const double r = static_cast<double>(m_random.next()) / 32767.0;
    // The chance rises with velocity along a parabola, steep for soft keys: velocity 64 with
    // probability 64 gives 0.504 x 0.754, about 0.38.
    const double v = 1.0 - velocity / 127.0;
    return r < probability / 127.0 * (1.0 - v * v);
}
