/*
 * Feeds raw terminal bytes to a KeyDecoder and checks which key presses come out, and when. Most
 * tests are tables run through ExpectCases, which gives each row a decoder of its own and compares
 * the keys as text. Tests about timing drive a decoder by hand: Feed takes bytes with the time
 * they came, Next returns one decided key or nothing, and WaitMs tells how long the held bytes may
 * still wait. Time is a number of milliseconds passed in by the test, so nothing sleeps and the
 * edges of the wait can be hit exactly.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lector {
namespace {

// The expected key for one with a scan code and no character, which Describe prints as "0:" and
// the code.
KeyPress Scan(uint8_t code) {
  return KeyPress::Extended(code);
}

// Every key the bytes give: first those decided at once, then those that time decides.
std::vector<KeyPress> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  // The second loop asks a full second after the bytes came, well past the 50 ms wait, so a lone
  // Esc gives nothing in the first loop and 27 in the second. The result does not tell which loop
  // gave a key, so a row can't prove that a key came without waiting.
  decoder.Feed(bytes, 1000);
  std::vector<KeyPress> keys;
  while (auto key = decoder.Next(1000)) keys.push_back(*key);
  while (auto key = decoder.Next(2000)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* name;
  // A row written as a plain literal ends at its first zero byte, so a row that needs one must
  // build the string with a length.
  std::string bytes;
  // Plain numbers and characters convert to KeyPress, so {27, 'x'} is two keys. An empty list
  // means that the bytes must give no key at all.
  std::vector<KeyPress> keys;
};

// Keys as text, so that a failure shows them: "65 0:72" is 'A', then 0 and scan code 72.
std::string Describe(const std::vector<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    if (!text.empty()) text += ' ';
    // A character of 0 marks a key known only by its scan code. For a key with a character the
    // scan code is left out, so the tables do not compare it.
    text +=
        key.character == 0 ? "0:" + std::to_string(key.scanCode) : std::to_string(key.character);
  }
  return text;
}

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, XtermCursorAndEditingKeys) {
  ExpectCases({
      {"Up", "\x1b[A", {Scan(72)}},
      {"Down", "\x1b[B", {Scan(80)}},
      {"Right", "\x1b[C", {Scan(77)}},
      {"Left", "\x1b[D", {Scan(75)}},
      {"Home", "\x1b[H", {Scan(71)}},
      {"End", "\x1b[F", {Scan(79)}},
      {"Up in application mode", "\x1bOA", {Scan(72)}},
      {"Home in application mode", "\x1bOH", {Scan(71)}},
      {"End in application mode", "\x1bOF", {Scan(79)}},
      {"Insert", "\x1b[2~", {Scan(82)}},
      {"Delete", "\x1b[3~", {Scan(83)}},
      {"Page Up", "\x1b[5~", {Scan(73)}},
      {"Page Down", "\x1b[6~", {Scan(81)}},
      {"Shift+Tab", "\x1b[Z", {Scan(15)}},
  });
}

// The modifier parameter is 1 plus a sum of bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. So 5 is Ctrl,
// and 7 is 1+2+4, Alt with Ctrl, which must give the same 155 as Alt+Left alone. Shift is ignored
// on the cursor keys but gives function keys codes of their own: F1 is 59 and Shift+F1 is 84.
TEST(KeyDecoder, XtermModifierEncoding) {
  ExpectCases({
      {"Ctrl+Left", "\x1b[1;5D", {Scan(115)}},
      {"Ctrl+Right", "\x1b[1;5C", {Scan(116)}},
      {"Ctrl+Up", "\x1b[1;5A", {Scan(141)}},
      {"Ctrl+Down", "\x1b[1;5B", {Scan(145)}},
      {"Ctrl+Home", "\x1b[1;5H", {Scan(119)}},
      {"Ctrl+End", "\x1b[1;5F", {Scan(117)}},
      {"Alt+Left", "\x1b[1;3D", {Scan(155)}},
      {"Alt+End", "\x1b[1;3F", {Scan(159)}},
      {"Shift+Up is Up", "\x1b[1;2A", {Scan(72)}},
      {"Ctrl+Alt+Left: Alt wins", "\x1b[1;7D", {Scan(155)}},
      {"Meta as Alt", "\x1b[1;9D", {Scan(155)}},
      {"Ctrl+Page Up", "\x1b[5;5~", {Scan(132)}},
      {"Ctrl+Page Down", "\x1b[6;5~", {Scan(118)}},
      {"Alt+Page Down", "\x1b[6;3~", {Scan(161)}},
      {"Ctrl+Insert", "\x1b[2;5~", {Scan(146)}},
      {"Alt+Delete", "\x1b[3;3~", {Scan(163)}},
      {"Shift+F1 (CSI form)", "\x1b[1;2P", {Scan(84)}},
      {"Shift+F3 (CSI form)", "\x1b[1;2R", {Scan(86)}},
      {"Ctrl+F4 (CSI form)", "\x1b[1;5S", {Scan(97)}},
      {"Shift+F2 (SS3 form)", "\x1bO2Q", {Scan(85)}},
      {"Ctrl+F1 (SS3 with 1;m)", "\x1bO1;5P", {Scan(94)}},
      {"Shift+F5", "\x1b[15;2~", {Scan(88)}},
      {"Alt+F6", "\x1b[17;3~", {Scan(109)}},
      {"Alt+F9", "\x1b[20;3~", {Scan(112)}},
      {"Ctrl+F10", "\x1b[21;5~", {Scan(103)}},
      {"Shift+F11", "\x1b[23;2~", {Scan(135)}},
      {"Ctrl+F12", "\x1b[24;5~", {Scan(138)}},
      {"Alt+F11", "\x1b[23;3~", {Scan(139)}},
  });
}

// Neither side runs without gaps, so no single subtraction maps one to the other: the tilde
// numbers skip 16 and 22, and the scan codes jump from 68 for F10 to 133 for F11.
TEST(KeyDecoder, FunctionKeys) {
  ExpectCases({
      {"F1", "\x1bOP", {Scan(59)}},
      {"F2", "\x1bOQ", {Scan(60)}},
      {"F3", "\x1bOR", {Scan(61)}},
      {"F4", "\x1bOS", {Scan(62)}},
      {"F5", "\x1b[15~", {Scan(63)}},
      {"F6", "\x1b[17~", {Scan(64)}},
      {"F7", "\x1b[18~", {Scan(65)}},
      {"F8", "\x1b[19~", {Scan(66)}},
      {"F9", "\x1b[20~", {Scan(67)}},
      {"F10", "\x1b[21~", {Scan(68)}},
      {"F11", "\x1b[23~", {Scan(133)}},
      {"F12", "\x1b[24~", {Scan(134)}},
  });
}

// After ESC [ [ one more letter ends the key, so the second bracket must not be taken for the
// final byte. Numbers from 25 up stand for shifted function keys: 25~ gives 86, the same code as
// Shift+F3 in xterm's form.
TEST(KeyDecoder, LinuxConsoleAndScreenForms) {
  ExpectCases({
      {"Linux F1", "\x1b[[A", {Scan(59)}},
      {"Linux F5", "\x1b[[E", {Scan(63)}},
      {"Home as 1~ (Linux, screen, tmux)", "\x1b[1~", {Scan(71)}},
      {"End as 4~ (Linux, screen, tmux)", "\x1b[4~", {Scan(79)}},
      {"Ctrl+End as 4;5~", "\x1b[4;5~", {Scan(117)}},
      {"Linux Shift+F3 as F13", "\x1b[25~", {Scan(86)}},
      {"Shift+F10 as F20", "\x1b[34~", {Scan(93)}},
      {"F1 as 11~ (old xterm, rxvt)", "\x1b[11~", {Scan(59)}},
  });
}

// Here the final byte carries the modifier: ~ none, ^ Ctrl, $ Shift, @ both, while an extra Esc in
// front means Alt. Modifiers add up, so 25^ is Shift+F3 with Ctrl and gives 96, the code of
// Ctrl+F3. The keypad letters lie 0x40 above their characters: 'w' is 0x77 and gives 0x37, '7'.
TEST(KeyDecoder, RxvtForms) {
  ExpectCases({
      {"Home", "\x1b[7~", {Scan(71)}},
      {"End", "\x1b[8~", {Scan(79)}},
      {"Ctrl+Home", "\x1b[7^", {Scan(119)}},
      {"Ctrl+Page Down", "\x1b[6^", {Scan(118)}},
      {"Ctrl+Page Up", "\x1b[5^", {Scan(132)}},
      {"Ctrl+F4", "\x1b[14^", {Scan(97)}},
      {"Shift+Page Up", "\x1b[5$", {Scan(73)}},
      {"Ctrl+Shift+Delete", "\x1b[3@", {Scan(147)}},
      {"Shift+F3", "\x1b[25~", {Scan(86)}},
      {"Ctrl+Shift+F3", "\x1b[25^", {Scan(96)}},
      {"Shift+Up", "\x1b[a", {Scan(72)}},
      {"Ctrl+Left", "\x1bOd", {Scan(115)}},
      {"Ctrl+Right", "\x1bOc", {Scan(116)}},
      {"Alt+Left (ESC before the sequence)", "\x1b\x1b[D", {Scan(155)}},
      {"Alt+F1", "\x1b\x1bOP", {Scan(104)}},
      {"Alt+Page Up", "\x1b\x1b[5~", {Scan(153)}},
      {"keypad Enter", "\x1bOM", {13}},
      {"keypad 7", "\x1bOw", {'7'}},
      {"keypad minus", "\x1bOm", {'-'}},
  });
}

// Some literals are split because a hex escape takes every hex digit after it: "\x1ba" would be
// one escape, not Esc and 'a'. ESC O also opens a sequence, so Alt+O is known only once the wait
// is over. Where Alt+key has no code, the Esc goes with the key, and the 'x' behind it shows that
// nothing else was lost.
TEST(KeyDecoder, AltWithLettersAndDigits) {
  ExpectCases({
      {"Alt+Q", "\x1bq", {Scan(16)}},
      {"Alt+P", "\x1bp", {Scan(25)}},
      {"Alt+A",
       "\x1b"
       "a",
       {Scan(30)}},
      {"Alt+L", "\x1bl", {Scan(38)}},
      {"Alt+Z", "\x1bz", {Scan(44)}},
      {"Alt+M", "\x1bm", {Scan(50)}},
      {"Alt+Shift+M is Alt+M", "\x1bM", {Scan(50)}},
      {"Alt+1",
       "\x1b"
       "1",
       {Scan(120)}},
      {"Alt+9",
       "\x1b"
       "9",
       {Scan(128)}},
      {"Alt+0",
       "\x1b"
       "0",
       {Scan(129)}},
      {"Alt+-", "\x1b-", {Scan(130)}},
      {"Alt+=", "\x1b=", {Scan(131)}},
      {"Alt+O alone, decided by time", "\x1bO", {Scan(24)}},
      {"Alt with a key the PC has no code for", "\x1b;x", {'x'}},
      {"Alt with a typed accented letter", "\x1b\xc3\xa1x", {'x'}},
  });
}

// Byte 0 can't be given as a character, since 0 there means no character, so Ctrl+@ comes as scan
// code 3. Of two Escs before an 'x' the first is a key and the second makes Alt+X, while two Escs
// before a cursor sequence make one Alt key.
TEST(KeyDecoder, KeysWithACharacter) {
  ExpectCases({
      {"letters and digits", "Sp7", {'S', 'p', '7'}},
      {"Enter", "\r", {13}},
      {"Backspace as DEL", "\x7f", {8}},
      {"Backspace as BS", "\b", {8}},
      {"Tab", "\t", {9}},
      {"Ctrl+C arrives as 3", "\x03", {3}},
      {"Ctrl+Z arrives as 26", "\x1a", {26}},
      {"Ctrl+@ is 0 with scan code 3", std::string(1, '\0'), {Scan(3)}},
      {"lone Esc", "\x1b", {27}},
      {"two Esc", "\x1b\x1b", {27, 27}},
      {"Esc then Alt+X", "\x1b\x1bx", {27, Scan(45)}},
  });
}

TEST(KeyDecoder, EscThenAControlByteIsBothKeys) {
  // Each control byte as it decodes alone, and the same byte right after an Esc.
  for (int b = 0; b < 0x20; ++b) {
    // Esc after Esc may still open a sequence, so it is not decided at once like the other control
    // bytes; other tests cover it.
    if (b == 0x1B) continue;
    // Built with a length so that b = 0 gives a string of one zero byte, not an empty one.
    const std::string byte(1, static_cast<char>(b));
    const KeyPress alone = b == 0 ? Scan(3) : b == 8 ? KeyPress(8) : KeyPress(b);
    EXPECT_EQ(Describe(Decode(byte)), Describe({alone})) << "byte " << b;
    EXPECT_EQ(Describe(Decode("\x1b" + byte)), Describe({27, alone})) << "Esc, byte " << b;
  }
  ExpectCases({
      {"Esc, Backspace as DEL", "\x1b\x7f", {27, 8}},
      {"Esc, Enter, then a letter", "\x1b\rq", {27, 13, 'q'}},
      {"Esc, Esc, Enter", "\x1b\x1b\r", {27, 27, 13}},
      {"Esc, Tab, Esc", "\x1b\t\x1b", {27, 9, 27}},
  });
}

// Alt gives no key with a byte that begins no character: the Esc is typed, and the byte counts
// as it would alone.
TEST(KeyDecoder, EscBeforeAByteThatStartsNoCharacterIsEsc) {
  // A lead byte leaves the choice open until the next byte: C3 then A1 is a whole character and
  // takes the Esc with it, but C3 then 'e' gives Esc, drops C3 and keeps 'e'. An Esc that cuts the
  // character starts afresh, so the sequence after it is plain Up, not Alt+Up.
  ExpectCases({
      {"stray continuation byte",
       "\x1b\x80"
       "d",
       {27, 'd'}},
      {"byte never in UTF-8",
       "\x1b\xff"
       "d",
       {27, 'd'}},
      {"lead of an overlong form",
       "\x1b\xc0\xaf"
       "c",
       {27, 'c'}},
      {"lead byte cut by a letter",
       "\x1b\xc3"
       "e",
       {27, 'e'}},
      {"lead byte cut by Enter", "\x1b\xc3\r", {27, 13}},
      {"lead byte cut by a sequence", "\x1b\xe2\x95\x1b[A", {27, Scan(72)}},
      {"lead byte, then nothing within the wait", "\x1b\xc3", {27}},
  });
}

// ESC [ or ESC O with a byte that no sequence goes on with: no terminal sent it, so its bytes
// are keys as typed, as with Esc and a control byte.
TEST(KeyDecoder, IntroducerCutAtOnceIsTypedKeys) {
  // The two introducers fall back differently: ESC [ becomes the keys 27 and '[', ESC O becomes
  // Alt+O, scan code 24. This holds only straight after the introducer; once a parameter has come,
  // as in ESC [ 1 Enter, the sequence is dropped and just the Enter is kept.
  ExpectCases({
      {"ESC [ Enter", "\x1b[\r", {27, '[', 13}},
      {"ESC [ Backspace as DEL", "\x1b[\x7f", {27, '[', 8}},
      {"ESC [ then Up", "\x1b[\x1b[A", {27, '[', Scan(72)}},
      {"ESC [ then a stray byte",
       "\x1b[\x80"
       "d",
       {27, '[', 'd'}},
      {"ESC O Tab", "\x1bO\t", {Scan(24), 9}},
      {"ESC O Esc", "\x1bO\x1b", {Scan(24), 27}},
      {"ESC O then a typed accented letter", "\x1bO\xc3\xa1", {Scan(24), 160}},
      {"Esc, then ESC [ Enter", "\x1b\x1b[\r", {27, 27, '[', 13}},
      {"Esc, then ESC O Enter", "\x1b\x1bO\r", {27, Scan(24), 13}},
  });
}

TEST(KeyDecoder, EscThenEnterNeedsNoWait) {
  KeyDecoder decoder;
  decoder.Feed("\x1b\r", 0);
  // WaitMs gives 0 when a key is ready now and -1 when no bytes are left to wait for.
  EXPECT_EQ(decoder.WaitMs(0), 0);
  EXPECT_EQ(decoder.Next(0), KeyPress(27));
  EXPECT_EQ(decoder.Next(0), KeyPress(13));
  EXPECT_EQ(decoder.WaitMs(0), -1);
}

// E2 95 94 is U+2554, which code page 437 has at 201. A character the page lacks must be dropped
// with all its bytes, and the letter behind it shows that decoding goes on at the right place. A
// cut character loses only its own bytes: C3 after E2 95 starts a new one.
TEST(KeyDecoder, TypedUtf8BecomesCodePage437) {
  ExpectCases({
      {"a acute", "\xc3\xa1", {160}},
      {"n tilde", "\xc3\xb1", {164}},
      {"inverted question mark", "\xc2\xbf", {168}},
      {"pound sign", "\xc2\xa3", {156}},
      {"box drawing", "\xe2\x95\x94", {201}},
      {"no-break space", "\xc2\xa0", {255}},
      {"euro sign, not in CP437, dropped",
       "\xe2\x82\xac"
       "a",
       {'a'}},
      {"emoji dropped",
       "\xf0\x9f\x98\x80"
       "b",
       {'b'}},
      {"surrogate dropped",
       "\xed\xa0\x80"
       "c",
       {'c'}},
      {"cut-short character before a new one",
       "\xe2\x95"
       "\xc3\xb1",
       {164}},
      {"overlong slash dropped",
       "\xc0\xaf"
       "c",
       {'c'}},
      {"stray continuation byte dropped",
       "\x80"
       "d",
       {'d'}},
      {"cut-short character dropped",
       "\xc3"
       "e",
       {'e'}},
      {"cut-short at the end, dropped by time", "f\xe2\x95", {'f'}},
  });
}

// The letter after each sequence shows where the decoder took it to end: too early and part of the
// sequence would be typed, too late and the letter would vanish. A cursor report ends in R like
// F3, and only the first parameter tells them apart: 1;2R is Shift+F3, 2;2R is dropped.
TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  ExpectCases({
      {"focus report", "\x1b[Ix", {'x'}},
      {"bracketed paste marker", "\x1b[200~y", {'y'}},
      {"private parameters", "\x1b[?1;2cz", {'z'}},
      {"intermediate bytes", "\x1b[1 qa", {'a'}},
      {"unknown tilde number", "\x1b[99~b", {'b'}},
      {"unknown SS3 final", "\x1bOzc", {'c'}},
      {"keypad 5 (begin)", "\x1b[Ed", {'d'}},
      {"Linux console unknown", "\x1b[[Ze", {'e'}},
      {"sequence cut by Esc", "\x1b[1;\x1b[A", {Scan(72)}},
      {"sequence cut by a control byte keeps the byte", "\x1b[1\r", {13}},
      {"cut-short sequence dropped by time", "\x1b[1;5", {}},
      {"CSI alone dropped by time", "\x1b[", {}},
      // The charset probe's report, come after the probe stopped waiting.
      {"late cursor report, moved one column", "\x1b[2;2Rf", {'f'}},
      {"late cursor report, moved two columns", "\x1b[2;3Rg", {'g'}},
  });
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  EXPECT_EQ(Describe(Decode("\x1b[6~\x1b[6~S\x1b[1;5D\r")), "0:81 0:81 83 0:115 13");
}

TEST(KeyDecoder, LoneEscapeWaitsFiftyMilliseconds) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);
  EXPECT_EQ(decoder.WaitMs(100), 50);
  // At 149 the Esc has waited 49 ms and 1 is left; at 150 the full 50 have passed and it is a key.
  // The limit itself counts as waited.
  EXPECT_EQ(decoder.Next(149), std::nullopt);
  EXPECT_EQ(decoder.WaitMs(149), 1);
  EXPECT_EQ(decoder.Next(150), KeyPress(27));
  EXPECT_EQ(decoder.Next(150), std::nullopt);
  EXPECT_EQ(decoder.WaitMs(150), -1);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  // Asking too early must leave the held Esc in place, or the rest of the sequence would arrive as
  // typed characters.
  EXPECT_EQ(decoder.Next(30), std::nullopt);
  decoder.Feed("[1;", 30);
  // The wait runs from the latest byte, so the Esc of 0 ms is not decided at 60 ms.
  EXPECT_EQ(decoder.Next(60), std::nullopt);
  // The latest bytes came at 30, so the wait ends at 80, and 20 ms are left at 60.
  EXPECT_EQ(decoder.WaitMs(60), 20);
  decoder.Feed("5C", 70);
  EXPECT_EQ(decoder.Next(70), KeyPress::Extended(116));
}

TEST(KeyDecoder, CompleteKeysNeedNoWait) {
  KeyDecoder decoder;
  decoder.Feed("a\x1b", 0);
  // The 'a' is ready though the Esc behind it is not, so the answer is 0 and not 50.
  EXPECT_EQ(decoder.WaitMs(0), 0);
  EXPECT_EQ(decoder.Next(0), KeyPress('a'));
  EXPECT_EQ(decoder.Next(49), std::nullopt);
  EXPECT_EQ(decoder.Next(50), KeyPress(27));
}

// Bytes that have waited their full time are decided even when nobody asked before more came:
// a reader busy for a moment must not turn Esc then x into Alt+X.
TEST(KeyDecoder, BytesThatWaitedTheirTimeAreDecidedWhenMoreCome) {
  struct Late {
    const char* name;
    std::string first, second;
    std::vector<KeyPress> keys;
  };
  // Joined, many of these pairs would be another key: Esc and "[A" is Up, ESC O and 'P' is F1, two
  // Escs and "[A" is Alt+Up. The late bytes must start afresh instead.
  const Late cases[] = {
      {"Esc, then a letter", "\x1b", "x", {27, 'x'}},
      {"Esc, then a sequence", "\x1b", "\x1b[A", {27, Scan(72)}},
      {"Esc Esc, then [A", "\x1b\x1b", "[A", {27, 27, '[', 'A'}},
      {"ESC O, then P: Alt+O and P", "\x1bO", "P", {Scan(24), 'P'}},
      {"a cut sequence, then a key", "\x1b[1;", "q", {'q'}},
      {"half a character, then a key", "\xc3", "q", {'q'}},
  };
  for (const Late& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.first, 0);
    // Exactly at the limit and with no call to Next in between, so Feed's own time has to settle
    // the old bytes before the new ones join them.
    decoder.Feed(c.second, KeyDecoder::kEscapeWaitMs);
    EXPECT_EQ(decoder.WaitMs(KeyDecoder::kEscapeWaitMs), 0) << c.name;
    // The second loop below collects whatever still waits, so a surplus key decided late would
    // fail the comparison too.
    std::vector<KeyPress> keys;
    while (auto key = decoder.Next(KeyDecoder::kEscapeWaitMs)) keys.push_back(*key);
    while (auto key = decoder.Next(1000)) keys.push_back(*key);
    EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.name;
  }
}

// A sequence that never ends, its bytes coming faster than the Esc wait, is dropped once it is
// longer than any key's, and the rest of it with it; the keys after it are read.
TEST(KeyDecoder, AnEndlessSequenceIsDroppedNotHeld) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[", 0);
  int64_t now = 0;
  for (int i = 0; i < 1000; ++i) {
    // Ten milliseconds a step stays under the 50 ms wait, so time never ends the sequence and only
    // its length can.
    now += 10;
    decoder.Feed("1;", now);
    EXPECT_EQ(decoder.Next(now), std::nullopt);
    // Checked on every step: the 2000 bytes fed in this loop must not pile up in the decoder.
    ASSERT_LE(decoder.HeldBytes(), KeyDecoder::kLongestSequence);
  }
  // The "1~" still belongs to the dropped sequence and its '~' ends it, so neither is typed; the
  // Up after it is the first key read.
  decoder.Feed("1~\x1b[A", now + 10);
  std::vector<KeyPress> keys;
  while (auto key = decoder.Next(now + 10)) keys.push_back(*key);
  EXPECT_EQ(Describe(keys), "0:72");
  // And a pause ends it as surely as its last byte.
  decoder.Feed("\x1b[", now + 20);
  for (int i = 0; i < 40; ++i) decoder.Feed("1", now + 20);
  EXPECT_EQ(decoder.Next(now + 20), std::nullopt);
  // This comes 80 ms after the last digit, past the wait, so the three bytes are typed keys: 49,
  // 59, 120. Were the old sequence still being skipped, 'x' would end it and no key would come.
  decoder.Feed("1;x", now + 100);
  keys.clear();
  while (auto key = decoder.Next(now + 100)) keys.push_back(*key);
  EXPECT_EQ(Describe(keys), "49 59 120");
}

}  // namespace
}  // namespace lector
