// Key lists of the catalogues, for checking that both languages hold the same texts.

type Tree = { readonly [name: string]: string | Tree };

/** Every text's key path ("menu.main.title"), in catalogue order. */
export function keyPaths(tree: Tree, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === 'string' ? [`${prefix}${name}`] : keyPaths(value, `${prefix}${name}.`),
  );
}

/** Plural forms of each language: a key with one of these endings is one plural text. */
export const PLURAL_FORMS = { ru: ['one', 'few', 'many', 'other'], uz: ['one', 'other'] } as const;
export type PluralLanguage = keyof typeof PLURAL_FORMS;

const PLURAL_ENDING = /_(zero|one|two|few|many|other)$/;

/** The keys whose texts only one language has by design: the Uzbek-only group and currency. */
export const ONE_LANGUAGE_ONLY = [/^product_extended\./, /^currency\.usd$/];

/**
 * What `mine` lacks against `theirs`: a plain key the other has, or a plural form that my
 * language needs for a plural key that either catalogue has.
 */
export function missingKeys(mine: Tree, myLanguage: PluralLanguage, theirs: Tree): string[] {
  const have = new Set(keyPaths(mine));
  const wanted = new Set<string>();
  for (const key of [...keyPaths(theirs), ...have]) {
    if (ONE_LANGUAGE_ONLY.some((r) => r.test(key))) continue;
    const plural = PLURAL_ENDING.exec(key);
    if (plural) {
      const base = key.slice(0, plural.index);
      for (const form of PLURAL_FORMS[myLanguage]) wanted.add(`${base}_${form}`);
    } else wanted.add(key);
  }
  return [...wanted].filter((k) => !have.has(k));
}
