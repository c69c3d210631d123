import { afterEach, describe, expect, it } from 'vitest';
import type { EvHeldCharge, RoleType } from '@/api/records';
import { loadAndSwitch } from '@/i18n';
import { evHeldWords, evSettleConfirmText, evSettleFailureText, heldChargeOf, mayCloseHeld } from '@/features/sales/evHeld';

afterEach(async () => {
  await loadAndSwitch('ru');
});

const NBSP = '\u00a0';
const heldAbovePower: EvHeldCharge = {
  order_id: 'o-1',
  fueling_order_id: 'fo-1',
  transaction_id: 77,
  refused_kwh: 5000,
  checked_kwh: 0.37,
  code: 'energy_above_power',
  figures: { energy_kwh: 5000, power_kw: 22, seconds: 180 },
  message: 'Станция сообщила 5000 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за 3 мин. Зарядка не оплачена',
};

describe('a held charge is found by its open fuelling line', () => {
  it.each([
    ['its line, still open', { id: 'fo-1', d_move: null }, true],
    ['its line, settled meanwhile', { id: 'fo-1', d_move: '2026-12-31T01:00:00Z' }, false],
    ['another line', { id: 'fo-2', d_move: null }, false],
    ['a line without an id', { id: null, d_move: null }, false],
    ['no line', null, false],
  ])('%s', (_name, fo, found) => {
    expect(heldChargeOf([heldAbovePower], fo)).toBe(found ? heldAbovePower : null);
  });

  it.each<[RoleType[], boolean]>([
    [['Administrator'], true],
    [['Manager'], true],
    [['Operator'], false],
    [['Seller'], false],
    [['Seller', 'Manager'], true],
    [[], false],
  ])('%j may settle it: %s', (roles, may) => {
    expect(mayCloseHeld(roles)).toBe(may);
  });
});

describe('a held charge is worded by the screen', () => {
  it.each([
    [
      'a figure past the connector, with what it could deliver, for an operator',
      heldAbovePower,
      false,
      [
        `Станция сообщила 5${NBSP}000,00 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за 3 мин`,
        'Коннектор мог отдать за это время не больше 1,10 кВт·ч',
      ],
      'Менеджер или администратор рассчитывает её в заказе: по последнему проверенному показанию или по 0 кВт·ч',
    ],
    [
      'a negative figure, for a manager',
      { ...heldAbovePower, refused_kwh: -2.5, code: 'energy_negative', figures: { energy_kwh: -2.5 } },
      true,
      ['Станция сообщила отрицательный расход энергии: -2,50 кВт·ч'],
      'Рассчитайте её в заказе: по последнему проверенному показанию или по 0 кВт·ч',
    ],
    [
      'a figure the check no longer refuses as it stands: the service figure said plainly',
      { ...heldAbovePower, code: '', figures: {} },
      false,
      [`Станция сообщила 5${NBSP}000,00 кВт·ч — такое показание не может быть верным`],
      'Менеджер или администратор рассчитывает её в заказе: по последнему проверенному показанию или по 0 кВт·ч',
    ],
  ])('%s', (_name, held, mayClose, why, todo) => {
    const words = evHeldWords(held, mayClose);
    expect(words.title).toBe('Зарядка задержана');
    expect(words.why).toEqual(why);
    expect(words.unpaid).toBe('Зарядка не оплачена и задержана до расчёта');
    expect(words.checked).toBe('Последнее проверенное показание: 0,37 кВт·ч');
    expect(words.todo).toBe(todo);
  });

  it('in Uzbek, in Uzbek with its number form', async () => {
    await loadAndSwitch('uz');
    const words = evHeldWords(heldAbovePower, false);
    const all = [words.title, ...words.why, words.unpaid, words.checked, words.todo, evSettleConfirmText(heldAbovePower, 'last_checked', 1500)];
    expect(words.why[1]).toBe('Konnektor bu vaqt ichida ko‘pi bilan 1,10 kVt·soat bera olardi');
    expect(words.checked).toContain('0,37 kVt·soat');
    for (const text of all) expect(text).not.toMatch(/[А-Яа-яЁё]|\d\.\d|ev_held\./);
  });

  it('confirms the figure billed, its amount at the line price and the service figure kept', () => {
    expect(evSettleConfirmText(heldAbovePower, 'last_checked', 1500)).toBe(
      `Зарядка будет оплачена по 0,37 кВт·ч на сумму 555 сум. Показание станции 5${NBSP}000,00 кВт·ч останется в записи`,
    );
    expect(evSettleConfirmText(heldAbovePower, 'zero', 1500)).toBe(
      `Зарядка будет закрыта на 0 кВт·ч без оплаты. Показание станции 5${NBSP}000,00 кВт·ч останется в записи`,
    );
  });

  it.each([
    ['a charge settled meanwhile', 'validation_error.Зарядка заказа не задержана: рассчитывать по проверенному показанию или по 0 нечего', 'Зарядка уже не задержана: её рассчитали или она завершилась'],
    ['a refusal of the role', 'not_authorized', 'Недостаточно прав для этого действия'],
  ])('words a refusal: %s', (_name, message, text) => {
    expect(evSettleFailureText(message)).toBe(text);
  });
});
