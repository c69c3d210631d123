import { afterEach, describe, expect, it } from 'vitest';
import { loadAndSwitch } from '@/i18n';
import { errorSentence } from '@/lib/errorText';

afterEach(async () => {
  await loadAndSwitch('ru');
});

describe('a failure is shown as a sentence', () => {
  it.each([
    ['a code of its kind', 'validation_error.product_group_required', 'Выберите группу товара'],
    ['a bare code', 'not_authorized', 'Недостаточно прав для этого действия'],
    ['a not-found code', 'db_data_not_found.user_not_found', 'Пользователь не найден'],
    ['an unknown not-found code', 'db_data_not_found.widget_not_found', 'Запись не найдена — возможно, её уже удалили'],
    ['an order whose pour or charge still runs', 'dispenser_error.order_has_active_fueling', 'По заказу ещё идёт заправка или зарядка — дождитесь её окончания'],
    ['a dispenser code the sales texts hold', 'dispenser_error.nozzle_has_open_fueling', 'На этом рукаве заправка ещё не завершена'],
    ['a missing column', 'database_error.Execution Error: NOT NULL constraint failed: products.group_id', 'Заполните поле «Группа»'],
    ['a taken value', 'database_error.UNIQUE constraint failed: products.bar_code', 'Значение поля «Штрих-код» уже есть у другой записи'],
    ['any other database text', 'database_error.disk I/O error', 'Не удалось сохранить данные. Повторите действие или обратитесь к администратору'],
    ['a missing printer', 'general_error.Failed to send Receipt Text: No default printer', 'Принтер не найден. Проверьте настройки принтера.'],
    ['a server JSON answer', 'validation_error.Не удалось активировать код: {"error":"Setup code not found or expired"}', 'Код не найден или устарел — получите на сервере новый код'],
    ['a refused server login', 'validation_error.Ошибка авторизации (401)', 'Сервер не принял логин или пароль'],
    ['a Russian sentence of the core', 'validation_error.Договор закрыт', 'Договор закрыт'],
    ['a Russian sentence with JSON after it', 'general_error.Сервер ответил ошибкой: {"code":7}', 'Сервер ответил ошибкой'],
    ["a Russian sentence with a server's English words after it", 'validation_error.Не удалось активировать код: unknown code', 'Не удалось активировать код'],
    ['a Russian sentence whose detail is Russian too', 'validation_error.Договор закрыт: срок истёк', 'Договор закрыт: срок истёк'],
    ['a shell call that has no answer here', 'Command plugin:dialog|open not found', 'Эта функция недоступна в этом окне программы'],
    ['an English library text', 'Failed to copy image file: Permission denied', 'Действие не выполнено. Повторите его или обратитесь к администратору'],
    ['an empty text', '', 'Неизвестная ошибка'],
    ['a catalogue key', 'error.no_printer', 'Принтер не найден. Проверьте настройки принтера.'],
    ['a sentence of the page', 'Смена уже открыта', 'Смена уже открыта'],
  ])('%s', (_name, text, sentence) => {
    expect(errorSentence(text)).toBe(sentence);
  });

  it('in Uzbek, in Uzbek', async () => {
    await loadAndSwitch('uz');
    expect(errorSentence('database_error.Execution Error: NOT NULL constraint failed: products.group_id')).toBe("«Guruh» maydonini to'ldiring");
    expect(errorSentence('not_logged_in')).toBe('Tizimga kirmagansiz — qayta kiring');
  });
});
