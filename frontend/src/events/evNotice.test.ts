import { afterEach, describe, expect, it } from 'vitest';
import { loadAndSwitch } from '@/i18n';
import { evNoticeText } from '@/events/evNotice';

afterEach(async () => {
  await loadAndSwitch('ru');
});

const NBSP = '\u00a0';
const decreased = { code: 'meter_decreased', figures: { energy_kwh: 0.05, recorded_kwh: 0.37 }, outcome: 'reading_not_taken', message: 'Показание счётчика сессии уменьшилось: 0.05 кВт·ч после 0.37 кВт·ч. Показание не учтено' };

describe('a charging notice is worded by the screen', () => {
  it.each([
    ['a meter that went back, not taken', decreased, 'Показание счётчика сессии уменьшилось: 0,05 кВт·ч после 0,37 кВт·ч. Показание не учтено'],
    [
      'more than the connector delivers, held',
      { code: 'energy_above_power', figures: { energy_kwh: 1234.5, power_kw: 22, minutes: 60 }, outcome: 'charge_held' },
      `Станция сообщила 1${NBSP}234,50 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за 60 мин. Зарядка не оплачена по этому показанию и задержана для проверки оператором`,
    ],
    [
      'more than the connector delivers in a window the core gave to the second',
      { code: 'energy_above_power', figures: { energy_kwh: 0.5, power_kw: 22, seconds: 65 } },
      'Станция сообщила 0,50 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за 1 мин 5 с',
    ],
    [
      'a charge that never began',
      { code: 'unstarted_after_wait', figures: { minutes: 10 } },
      'Зарядка не началась за 10 мин: у станции нет сессии этого заказа. Строка закрыта на 0 кВт·ч, заказ можно закрыть или отменить',
    ],
    [
      'the rest of a charge its closed order did not bill',
      { code: 'energy_after_close', figures: { energy_kwh: 1.25 }, message: 'Слова ядра' },
      'Станция завершила сессию уже закрытого заказа и отдала на 1,25 кВт·ч больше, чем в нём оплачено. Остаток учтён отдельным заказом: примите оплату за него',
    ],
    ['a code this screen does not know: the core words', { code: 'something_new', message: 'Слова ядра' }, 'Слова ядра'],
    ['nothing to say', { order_id: 'o-2' }, null],
  ])('%s', (_name, payload, text) => {
    expect(evNoticeText(payload)).toBe(text);
  });

  it('in Uzbek, in Uzbek with its number form', async () => {
    await loadAndSwitch('uz');
    const text = evNoticeText(decreased) ?? '';
    expect(text).toBe('Sessiya hisoblagichining ko‘rsatkichi kamaydi: 0,37 kVt·soat dan keyin 0,05 kVt·soat. Ko‘rsatkich hisobga olinmadi');
    expect(text).not.toMatch(/[А-Яа-яЁё]|\d\.\d/);
  });
});
