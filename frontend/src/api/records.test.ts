// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { generate, generateFrom, readOutput } from '../../scripts/records.mjs';

describe('record types', () => {
  it('are what the core record headers give (run node scripts/records.mjs after a record changes)', () => {
    expect(readOutput()).toBe(generate());
  });

  const header = `
enum class Colour { Red, DarkBlue };
DORVANT_ENUM(Colour, Red, DarkBlue)
enum class Why { Price };
constexpr auto dorvant_enum(std::type_identity<Why>) {
  return types::enum_def<Why>("Why", variant(Why::Price, "Price", "price"));
}
struct Sample {
  std::optional<std::string> id;  // a comment, with a comma
  Decimal rate;
  Decimal sum, tax;
  std::vector<Colour> colours;
  std::optional<std::vector<std::string>> tags;
  SecretText password;
  std::optional<SecretText> pin;
  UtcTime at = UtcTime{};
  std::uint64_t count = 0;
  Why why;
  Unlisted other;
  static constexpr int kLimit = 3;
  bool same(const Sample&) const;
};
DORVANT_RECORD_FIELDS(Sample, DORVANT_FIELD(id), DORVANT_FIELD(rate), DORVANT_FIELD(sum).as_number(), DORVANT_FIELD(tax),
                      DORVANT_FIELD(colours), DORVANT_FIELD(tags), DORVANT_FIELD(password).secret().written_as_null(),
                      DORVANT_FIELD(pin).secret(types::SecretMask::Quoted).written_as_null(),
                      DORVANT_FIELD(at), DORVANT_FIELD(count).as_usize(), DORVANT_FIELD(why), DORVANT_FIELD(other))
struct Totals { Decimal a, b; };
DORVANT_RECORD_FIELDS(Totals, DORVANT_PP_FOR_EACH(DORVANT_NUMBER_FIELD, a, b))
struct NotARecord { int x; };
using SampleTableRequest = LazyTableStateDTO<Colour, Sample>;
`;
  const out = generateFrom([{ file: 'sample_records.hpp', text: header }]);

  it.each([
    ["export type Colour = 'Red' | 'DarkBlue';"],
    ["export type Why = 'price';"],
    ['  id?: string | null;'],
    ['  rate: Decimal;'],
    ['  sum: number;'],
    ['  tax: Decimal;'],
    ['  colours: Colour[];'],
    ['  tags?: string[] | null;'],
    ['  password: string | null;'],
    ['  pin?: string | null;'],
    ['  at: DateTime;'],
    ['  count: number;'],
    ['  why: Why;'],
    ['  other: unknown;'],
    ['export interface Totals {\n  a: number;\n  b: number;\n}'],
    ['export type SampleTableRequest = LazyTableStateDTO<Colour, Sample>;'],
  ])('writes %s', (line) => expect(out).toContain(line));

  it('keeps the record order of the keys and leaves out what is not a record', () => {
    const keys = /export interface Sample \{([\s\S]*?)\}/.exec(out)?.[1]?.match(/^ {2}(\w+)/gm)?.map((k) => k.trim());
    expect(keys).toEqual(['id', 'rate', 'sum', 'tax', 'colours', 'tags', 'password', 'pin', 'at', 'count', 'why', 'other']);
    expect(out).not.toContain('NotARecord');
    expect(out).not.toContain('kLimit');
  });
});
