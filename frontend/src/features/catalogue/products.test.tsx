import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { PriceEntity, ProductEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { FakeTransport, envelope, failure, ok, type Answer } from '@/test/fakeTransport';
import { useSettingsStore, DEFAULT_SETTINGS } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { currentPrices } from '@/features/catalogue/productStore';
import { changeQuery, useProductListStore } from '@/features/catalogue/productListStore';
import { saveWithFreshBarcode } from '@/features/catalogue/productForm';
import { printLabels, useLabelPrintStore } from '@/features/catalogue/labelPrint';
import { previewSide } from '@/features/catalogue/productImages';
import { ean13CheckDigitHolds, productFormValues, productSchema, productSchemaFor } from '@/features/catalogue/productFormModel';
import { uploadImages } from '@/features/catalogue/productImageStore';
import { ProductPage } from '@/features/catalogue/productPage';
import { PriceDialog } from '@/features/catalogue/priceDialog';
import { useProductStore } from '@/features/catalogue/productStore';
import {
  INITIAL_PRODUCT_QUERY, assetUrl, localMidnightIso, balanceTone, findDeletedProduct, formatSom, generateBarcode, imageList, labelCopies,
  labelText, mergeImagePaths, priceHistory, productRequest, sortFieldOf, uniqueFieldOf,
} from '@/features/catalogue/productModel';

function makeProduct(fields: Partial<ProductEntity> = {}): ProductEntity {
  return {
    id: 'p-1',
    name: 'Вода 0.5',
    short_name: 'Вода',
    product_type: 'Product',
    unit: null,
    bar_code: '4780000000017',
    article: '100',
    balance: 5,
    group: null,
    device_id: '',
    prices: [],
    discounts: [],
    taxes: [],
    sale_price: 0,
    income_price: 0,
    outcome_price: 0,
    created_at: '2024-01-01T00:00:00+00:00',
    updated_at: '2024-01-01T00:00:00+00:00',
    deleted_at: null,
    version: 1,
    image_paths: [],
    ...fields,
  };
}

const price = (fields: Partial<PriceEntity>): PriceEntity => ({
  id: 'pr',
  product_id: 'p-1',
  start_time: '2024-01-01T00:00:00Z',
  value: 1,
  price_type: 'Sale',
  device_id: '',
  created_at: '',
  updated_at: '',
  deleted_at: null,
  version: 1,
  ...fields,
});

let toasts: ToastMessage[] = [];
beforeEach(() => {
  toasts = [];
  setToastSink((m) => toasts.push(m));
});
afterEach(() => {
  cleanup();
  setToastSink(null);
  useProductListStore.getState().reset();
});

describe('product list request', () => {
  it.each([
    ['the first page', 1, 0],
    ['page 3 of 45 products', 3, 40],
  ])('%s asks first %i… rows 20', (_name, page, first) => {
    expect(productRequest({ ...INITIAL_PRODUCT_QUERY, page })).toEqual({
      first,
      rows: 20,
      page,
      sort_field: 'Article',
      sort_order: 'Desc',
      filters: { search: null, productType: null, groupId: null, activeDateFrom: null, activeDateTo: null },
    });
  });

  it.each([
    ['name', 'Name'],
    ['article', 'Article'],
    ['product_type', 'ProductType'],
    ['balance', 'Balance'],
    ['photo', 'Article'],
    ['group', 'Article'],
  ])('column %s sorts by %s', (key, field) => expect(sortFieldOf(key)).toBe(field));

  it('a filter or sort change returns to page 1, a page change keeps the filters', () => {
    const onPage3 = { ...INITIAL_PRODUCT_QUERY, page: 3 };
    expect(changeQuery(onPage3, { filters: { search: 'вода' } })).toMatchObject({ page: 1, filters: { search: 'вода', groupId: null } });
    expect(changeQuery(onPage3, { sortField: 'Name', sortOrder: 'Asc' }).page).toBe(1);
    const filtered = changeQuery(onPage3, { filters: { groupId: 'g' } });
    expect(changeQuery(filtered, { page: 2 })).toMatchObject({ page: 2, filters: { groupId: 'g' } });
  });

  it('keeps only the latest answer and the last page when a load fails', async () => {
    let releaseSlow: (a: unknown) => void = () => undefined;
    const slow = new Promise((r) => (releaseSlow = r));
    const page = (name: string) => ({ error: null, result: { data: { page: 1, count: 1, limit: 20, pageCount: 1, items: [makeProduct({ name })] } } });
    let call = 0;
    const transport = new FakeTransport().answer('get_products_paginated', (): Answer => {
      call += 1;
      if (call === 1) return ok(slow);
      if (call === 2) return ok(page('fast'));
      return { ok: false, value: 'database is locked' };
    });
    setTransport(transport);
    const first = useProductListStore.getState().load();
    await useProductListStore.getState().load({ filters: { search: 'x' } });
    releaseSlow(page('slow'));
    await first;
    expect(useProductListStore.getState().rows.map((p) => p.name)).toEqual(['fast']);
    await useProductListStore.getState().load({ page: 2 });
    expect(useProductListStore.getState().rows.map((p) => p.name)).toEqual(['fast']);
  });
});

describe('product rules', () => {
  it.each([
    [1734400123456, '24400123'],
    [1734400123999, '24400123'],
    [1734400124000, '24400124'],
  ])('a code generated at %i ms is %s', (ms, code) => expect(generateBarcode(ms)).toBe(code));

  it('images: old paths then new ones, trimmed, without blanks or repeats, at most 10', () => {
    const old = ['product_images/p/a.png', 'product_images/p/b.png', 'product_images/p/c.png'];
    const added = Array.from({ length: 11 }, (_, i) => `product_images/p/n${i}.png`);
    expect(mergeImagePaths(old, added)).toEqual([...old, ...added.slice(0, 7)]);
    expect(mergeImagePaths([' a ', ''], ['a', 'b', ' '])).toEqual(['a', 'b']);
    expect(imageList('product_images/p/a.png, ,product_images/p/b.png')).toEqual(['product_images/p/a.png', 'product_images/p/b.png']);
    expect(imageList(null)).toEqual([]);
  });

  it.each([
    ['0', 1],
    ['250', 100],
    ['abc', 1],
    ['', 1],
    ['7', 7],
  ])('label copies typed as "%s" print %i', (text, n) => expect(labelCopies(text)).toBe(n));

  it.each([
    ['{{product_name}} / {{product_name}}', '12', 'Вода', 'Вода / Вода'],
    [null, '12', 'Вода', '#12 | Вода'],
    ['', null, 'Вода', '# | Вода'],
    ['{{sku}}-{{sku}}', '7', 'x', '7-7'],
  ])('template %s fills to its text', (template, article, name, text) => expect(labelText(template, article, name)).toBe(text));

  it.each([
    ['4780000000014', true, 'an EAN-13 code with its check digit'],
    ['4780000000012', false, 'the check digit wrong'],
    ['4780000005019', true, 'another right one'],
    ['0000000000000', true, 'thirteen zeros'],
    [' 4780000000014 ', true, 'blanks around a right code'],
    ['478000000001', true, 'twelve digits (UPC-A): as today'],
    ['47800000000123', true, 'fourteen digits: as today'],
    ['20123456', true, 'a generated code'],
    ['ABC-123', true, 'letters: as today'],
  ])('the bar code %s is taken: %s (%s)', (code, taken) => {
    expect(ean13CheckDigitHolds(code)).toBe(taken);
    const checked = productSchema.safeParse({ ...productFormValues(null), name: 'x', short_name: 'x', unit_id: 'u', article: '1', bar_code: code });
    expect(checked.success).toBe(taken);
    if (!checked.success) expect(checked.error.issues.map((i) => i.message)).toEqual(['product.rule.bar_code_check_digit']);
  });

  it('a stored product keeps the code it holds, a wrong check digit or not; a changed code is checked', () => {
    const form = { ...productFormValues(null), id: 'p-1', name: 'x', short_name: 'x', unit_id: 'u', article: '1' };
    const stored = productSchemaFor('4780000005001');
    expect(stored.safeParse({ ...form, bar_code: '4780000005001' }).success).toBe(true);
    expect(stored.safeParse({ ...form, bar_code: '4780000005003' }).success).toBe(false);
    expect(stored.safeParse({ ...form, bar_code: '4780000005019' }).success).toBe(true);
  });

  it('a uniqueness failure names its field and finds only a deleted product', () => {
    expect(uniqueFieldOf('validation_error.product_bar_code_exists')).toBe('bar_code');
    expect(uniqueFieldOf('validation_error.product_article_exists')).toBe('article');
    expect(uniqueFieldOf('not_authorized')).toBeNull();
    const live = makeProduct({ id: 'live', bar_code: '1' });
    const gone = makeProduct({ id: 'gone', bar_code: '1', deleted_at: '2024-02-01T00:00:00+00:00' });
    expect(findDeletedProduct([live, gone], 'bar_code', '1')?.id).toBe('gone');
    expect(findDeletedProduct([live], 'bar_code', '1')).toBeNull();
  });

  it.each([
    [0, 'danger'],
    [-2, 'danger'],
    [9.5, 'warning'],
    [10, 'neutral'],
  ] as const)('balance %d is %s', (b, tone) => expect(balanceTone(b)).toBe(tone));

  it('price figures and paths read as the screens show them', () => {
    const uz = new Intl.NumberFormat('uz-UZ', { maximumFractionDigits: 2 }).format(12345.5);
    expect(formatSom(12345.5)).toBe(`${uz} so'm`);
    expect(uz).toMatch(/5$/);
    expect(formatSom('abc')).toBe('—');
    expect(assetUrl('C:\\img\\a.png')).toBe(`asset://localhost/${encodeURIComponent('C:/img/a.png')}`);
    expect(assetUrl('file:///tmp/a%20b.png')).toBe(`asset://localhost/${encodeURIComponent('/tmp/a b.png')}`);
  });

  it('a deleted price neither counts as current nor shows in the history', () => {
    const prices = [
      price({ id: 'a', value: 100, start_time: '2024-01-01T00:00:00Z' }),
      price({ id: 'b', value: 150, start_time: '2024-03-01T00:00:00Z', deleted_at: '2024-03-02T00:00:00Z' }),
      price({ id: 'c', value: 90, start_time: '2024-02-01T00:00:00Z', price_type: 'Income' }),
    ];
    expect(currentPrices(prices, new Date('2024-04-01T00:00:00Z'))).toEqual({ sale_price: 100, income_price: 90, outcome_price: 0 });
    expect(priceHistory(prices).map((p) => p.id)).toEqual(['c', 'a']);
  });

  it.each([
    ['room above', { top: 400, bottom: 440 }, 800, 'above'],
    ['room only below', { top: 100, bottom: 140 }, 800, 'below'],
    ['neither, more above', { top: 200, bottom: 240 }, 420, 'above'],
    ['neither, more below', { top: 60, bottom: 100 }, 300, 'below'],
  ] as const)('the preview goes where it fits: %s', (_n, rect, height, side) => expect(previewSide(rect, height)).toBe(side));
});

describe('saving with a generated bar code', () => {
  const taken = () => new Error('validation_error.product_bar_code_exists');

  it('a generated code that collides is generated again; a typed one fails as it is', async () => {
    const tried: string[] = [];
    const save = (p: { bar_code: string }) => {
      tried.push(p.bar_code);
      return tried.length < 3 ? Promise.reject(taken()) : Promise.resolve(makeProduct({ bar_code: p.bar_code }));
    };
    const input = { name: 'n', short_name: 's', product_type: 'Product' as const, bar_code: '20012345', article: '1', discount_ids: [], tax_ids: [], image_paths: [] };
    const saved = await saveWithFreshBarcode(input, true, save, () => 1734400123456);
    expect(tried).toHaveLength(3);
    expect(new Set(tried).size).toBe(3);
    expect(saved.bar_code).toBe(tried[2]);

    tried.length = 0;
    await expect(saveWithFreshBarcode(input, false, save)).rejects.toThrow('product_bar_code_exists');
    expect(tried).toEqual(['20012345']);
    const article = () => Promise.reject(new Error('validation_error.product_article_exists'));
    await expect(saveWithFreshBarcode(input, true, article)).rejects.toThrow('product_article_exists');
  });
});

describe('label printing', () => {
  const product = makeProduct({ name: 'Вода', article: '12', bar_code: '123', sale_price: 3500, unit: null });
  const prints = (t: FakeTransport) => t.calls.filter((c) => c.cmd === 'print_product_label');

  beforeEach(() => {
    useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS } });
    useDeviceConfigStore.getState().reset();
  });

  it('asks for the first printer, fills the template, prints each copy and reports the count', async () => {
    const t = new FakeTransport()
      .answer('get_printers', envelope(['', 'Label-1', 'Other']))
      .answer('get_device_config', ok({ label_template: '{{product_name}} {{product_name}}' }))
      .answer('print_product_label', envelope({ success: true }));
    setTransport(t);
    await printLabels(product, 3);
    expect(prints(t)).toHaveLength(3);
    expect(prints(t)[0].args).toEqual({
      params: {
        printer_name: 'Label-1',
        product_name: 'Вода Вода',
        barcode: '123',
        price: 3500,
        quantity: null,
        sku: '12',
        unit: 'pcs',
        label_width: '58mm',
        label_height: '30mm',
      },
    });
    expect(toasts.map((m) => m.detail)).toEqual(['Этикетка напечатана (3)']);
  });

  it.each([
    ['an error in the envelope', failure({ message: 'paper out' }), 'Не удалось напечатать этикетку: paper out'],
    ['a refused print', envelope({ success: false, message: 'paper out' }), 'Не удалось напечатать этикетку: paper out'],
    [
      'a bar code whose check digit is wrong',
      failure({ message: 'general_error.Failed to create EAN13 barcode: Invalid checksum' }),
      'Не удалось напечатать этикетку: у штрих-кода EAN-13 неверная контрольная цифра, исправьте штрих-код товара',
    ],
    [
      'a bar code of letters its kind does not take',
      failure({ message: 'general_error.Failed to create Code93 barcode: Barcode data is invalid' }),
      'Не удалось напечатать этикетку: в штрих-коде есть знаки, которых его вид не допускает, исправьте штрих-код товара',
    ],
    [
      'a queue the print service does not know',
      failure({ message: 'general_error.Failed to send Label_58x30mm: The printer or class does not exist.' }),
      'Не удалось напечатать этикетку: служба печати не приняла этикетку (The printer or class does not exist.)',
    ],
    [
      'no printer at all',
      failure({ message: 'general_error.Failed to send Label_58x30mm: No default printer' }),
      'Не удалось напечатать этикетку: Принтер не найден. Проверьте настройки принтера.',
    ],
    ['a failure of the printing library', failure({ message: 'general_error.Failed to open the label file' }), 'Не удалось напечатать этикетку: Действие не выполнено. Повторите его или обратитесь к администратору'],
  ])('stops at the first failed copy: %s', async (_name, refusal, said) => {
    let n = 0;
    const t = new FakeTransport()
      .answer('get_device_config', ok({}))
      .answer('print_product_label', () => (++n === 2 ? refusal : envelope({ success: true, message: '' })));
    setTransport(t);
    useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS, labelPrinterName: 'Zebra' } });
    await printLabels(product, 5);
    expect(prints(t)).toHaveLength(2);
    expect(toasts.map((m) => m.detail)).toEqual([said]);
  });

  it('says that labels a stopped printer took wait in its queue instead of reporting them printed', async () => {
    const waiting = 'Принтер «Zebra» остановлен (Нет этикеток): этикетка «Вода» ждёт в очереди и напечатается, когда принтер снова включат';
    const t = new FakeTransport()
      .answer('get_device_config', ok({}))
      .answer('print_product_label', envelope({ success: true, message: waiting }));
    setTransport(t);
    useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS, labelPrinterName: 'Zebra' } });
    await printLabels(product, 2);
    expect(prints(t)).toHaveLength(2);
    expect(toasts.map((m) => [m.severity, m.detail])).toEqual([['warn', waiting]]);
  });

  it('prints nothing without a printer', async () => {
    const none = new FakeTransport().answer('get_printers', envelope([]));
    setTransport(none);
    useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS } });
    await printLabels(product, 1);
    expect(prints(none)).toHaveLength(0);
    expect(toasts.map((m) => m.detail)).toEqual(['Принтер не найден. Проверьте настройки принтера.']);
  });
});

describe('image upload', () => {
  it('copies each chosen file under params, skips a failed copy and keeps at most 10', async () => {
    const t = new FakeTransport().answer('copy_product_image', (args) => {
      const source = (args?.params as { source_path: string }).source_path;
      if (source.endsWith('bad.png')) return failure({ message: 'not an image' });
      return envelope({ relative_path: `product_images/p-1/${source.split('/').pop()}`, absolute_path: `/data/${source}` });
    });
    setTransport(t);
    const chosen = ['/home/a.png', '/home/bad.png', '/home/b.png'].map((path) => ({ kind: 'path' as const, path, name: path.split('/').pop() ?? '' }));
    const out = await uploadImages('p-1', ['product_images/p-1/old.png'], chosen);
    expect(out).toEqual(['product_images/p-1/old.png', 'product_images/p-1/a.png', 'product_images/p-1/b.png']);
    expect(t.calls[0].args).toEqual({ params: { product_id: 'p-1', source_path: '/home/a.png' } });
  });

  it("sends a file the browser's chooser handed over whole, in base64, under its name", async () => {
    const t = new FakeTransport().answer('store_product_image', envelope({ relative_path: 'product_images/p-1/n.png', absolute_path: '/data/n.png' }));
    setTransport(t);
    const file = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'milk.png', { type: 'image/png' });
    const out = await uploadImages('p-1', [], [{ kind: 'file', name: 'milk.png', file }]);
    expect(out).toEqual(['product_images/p-1/n.png']);
    expect(t.calls[0].args).toEqual({ params: { product_id: 'p-1', file_name: 'milk.png', data: 'iVBORw==' } });
  });
});

// Whole screens in jsdom are slow on a busy machine.
describe('product screen', { timeout: 30000 }, () => {
  const pageOf = (items: ProductEntity[], count: number) => envelope({ page: 1, count, limit: 20, pageCount: Math.ceil(count / 20), items });
  const requests = (t: FakeTransport) =>
    t.calls.filter((c) => c.cmd === 'get_products_paginated').map((c) => (c.args?.params as { first: number; sort_field: string; sort_order: string }));

  it('lists the page with its total, and sorting and paging ask the core', async () => {
    const t = new FakeTransport()
      .answer('get_products_paginated', pageOf([makeProduct({ balance: 0, sale_price: 1500 })], 45))
      .answer('get_products', envelope([]))
      .answer('get_groups', envelope([]));
    setTransport(t);
    render(<ProductPage />);
    await screen.findAllByText('Вода 0.5');
    expect(screen.getByTestId('product-total').textContent).toBe('Всего: 45 товаров');
    expect(requests(t)[0]).toMatchObject({ first: 0, rows: 20, page: 1, sort_field: 'Article', sort_order: 'Desc' });
    fireEvent.click(screen.getByRole('button', { name: /Артикул/ }));
    await waitFor(() => expect(requests(t).at(-1)).toMatchObject({ sort_field: 'Article', sort_order: 'Asc', first: 0 }));
    fireEvent.click(screen.getByRole('button', { name: /Название/ }));
    await waitFor(() => expect(requests(t).at(-1)).toMatchObject({ sort_field: 'Name', sort_order: 'Asc' }));
    fireEvent.click(screen.getAllByLabelText('Последняя страница')[0]);
    await waitFor(() => expect(requests(t).at(-1)).toMatchObject({ first: 40, page: 3, sort_field: 'Name' }));
  });

  it('a new product with a deleted product\'s bar code offers the restore, and a scanner\'s Enter saves nothing', async () => {
    const deleted = makeProduct({ id: 'old-1', bar_code: '4780001', deleted_at: '2024-02-01T00:00:00+00:00' });
    const t = new FakeTransport()
      .answer('get_products_paginated', pageOf([], 0))
      .answer('get_products', envelope([]))
      .answer('get_groups', envelope([]))
      .answer('get_units', envelope([{ id: 'u-1', name: 'Штука', short_name: 'шт' }]))
      .answer('get_discounts', envelope([]))
      .answer('get_taxes', envelope([]))
      .answer('save_product', failure({ message: 'validation_error.product_bar_code_exists' }))
      .answer('get_all_products', envelope([makeProduct(), deleted]))
      .answer('restore_product', envelope({ ...deleted, deleted_at: null }));
    setTransport(t);
    render(<ProductPage />);
    await screen.findByText('Нет данных');
    fireEvent.click(screen.getByRole('button', { name: 'Добавить' }));
    await screen.findByText('Добавить товар');
    await screen.findByText('Штука (шт)');
    const generate = screen.getByRole('button', { name: 'Сгенерировать штрихкод' });
    expect((generate as HTMLButtonElement).disabled).toBe(false);
    fireEvent.change(screen.getByPlaceholderText('Название товара'), { target: { value: 'Вода' } });
    fireEvent.change(screen.getByLabelText('Краткое название'), { target: { value: 'Вода' } });
    fireEvent.change(screen.getByLabelText('Единица измерения'), { target: { value: 'u-1' } });
    fireEvent.change(screen.getByPlaceholderText('Артикул товара'), { target: { value: '7' } });
    const barCode = screen.getByPlaceholderText('Штрих-код');
    fireEvent.change(barCode, { target: { value: '4780001' } });
    await waitFor(() => expect((generate as HTMLButtonElement).disabled).toBe(true));
    fireEvent.keyDown(barCode, { key: 'Enter' });
    expect(t.commands()).not.toContain('save_product');

    const save = screen.getByRole('button', { name: 'Сохранить' });
    await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(save);
    await screen.findByRole('alert');
    expect(screen.getByRole('alert').textContent).toBe("Товар с bar_code = '4780001' уже существует, но был удален");
    const offer = toasts.find((m) => m.action);
    expect(offer?.action?.label).toBe('Восстановить');
    await act(async () => offer?.action?.run());
    await waitFor(() => expect(t.calls.find((c) => c.cmd === 'restore_product')?.args).toEqual({ params: { id: 'old-1' } }));
    await waitFor(() => expect(toasts.map((m) => m.detail)).toContain('Товар успешно восстановлен'));
    await waitFor(() => expect(screen.queryByText('Добавить товар')).toBeNull());
  });

  it('the price dialog adds a price from the chosen day\'s midnight and deletes one after asking', async () => {
    const old = price({ id: 'pr-1', value: 1200, start_time: '2024-01-01T00:00:00Z' });
    const product = makeProduct({ prices: [old], sale_price: 1200 });
    const t = new FakeTransport()
      .answer('get_products', envelope([product]))
      .answer('get_prices', envelope([old]))
      .answer('save_price', (args) => envelope({ ...price({ id: 'pr-2' }), ...(args?.params as object) }))
      .answer('delete_price', envelope(1));
    setTransport(t);
    await useProductStore.getState().loadProducts();
    let changed = 0;
    render(<PriceDialog product={product} onHide={() => undefined} onChanged={() => (changed += 1)} />);
    await screen.findByText('Управление ценами - Вода 0.5');
    const add = screen.getByRole('button', { name: 'Добавить цену' });
    const value = document.querySelector('.kv-price-entry .kv-numeric input')!;
    fireEvent.change(value, { target: { value: '0' } });
    expect((add as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(value, { target: { value: '1500' } });
    fireEvent.click(add);
    await waitFor(() => expect(toasts.map((m) => m.detail)).toContain('Цены успешно сохранены'));
    expect(t.calls.find((c) => c.cmd === 'save_price')?.args).toEqual({
      params: { id: null, product_id: 'p-1', value: 1500, start_time: localMidnightIso(new Date()), price_type: 'Sale' },
    });
    expect(changed).toBe(1);

    fireEvent.click(screen.getAllByRole('button', { name: 'Удалить' })[0]);
    await screen.findByText('Подтвердите удаление цены');
    fireEvent.click(screen.getAllByRole('button', { name: 'Удалить' }).at(-1)!);
    await waitFor(() => expect(toasts.map((m) => m.detail)).toContain('Цена успешно удалена'));
    expect(t.calls.find((c) => c.cmd === 'delete_price')?.args).toEqual({ params: old });
  });
});

describe('the catalogue commands behind the product dialogs', () => {
  beforeEach(() => {
    useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS, labelPrinterName: 'Label-1' } });
    useDeviceConfigStore.getState().reset();
    useProductStore.setState({ products: [], loading: false, error: null });
  });

  it('prints one run at a time and shows printing while it lasts', async () => {
    const t = new FakeTransport()
      .answer('get_device_config', ok({ label_template: null }))
      .answer('print_product_label', envelope({ success: true }));
    setTransport(t);
    const first = useLabelPrintStore.getState().print(makeProduct({ bar_code: '123' }), 2);
    const second = useLabelPrintStore.getState().print(makeProduct({ bar_code: '456' }), 2);
    expect(useLabelPrintStore.getState().printing).toBe(true);
    await Promise.all([first, second]);
    expect(useLabelPrintStore.getState().printing).toBe(false);
    expect(t.calls.filter((c) => c.cmd === 'print_product_label').map((c) => (c.args?.params as { barcode: string }).barcode)).toEqual(['123', '123']);
  });

  it.each<[string, Answer, 'restored' | 'not_found' | 'fails']>([
    ['a deleted product holds the code', envelope([makeProduct({ id: 'old-1', bar_code: '777', deleted_at: '2026-01-01T00:00:00Z' })]), 'restored'],
    ['only a live product holds it', envelope([makeProduct({ id: 'live', bar_code: '777' })]), 'not_found'],
    ['the products cannot be read', failure({ message: 'database_error.locked' }), 'fails'],
  ])('restoring the holder of a bar code when %s', async (_name, all, want) => {
    const t = new FakeTransport()
      .answer('get_all_products', all)
      .answer('restore_product', envelope(makeProduct({ id: 'old-1', bar_code: '777', deleted_at: null })));
    setTransport(t);
    const restoring = useProductStore.getState().restoreDeleted('bar_code', '777');
    if (want === 'fails') {
      await expect(restoring).rejects.toBeTruthy();
      expect(useProductStore.getState().error).toContain('database_error.locked');
    } else expect(await restoring).toBe(want);
    expect(t.commands().includes('restore_product')).toBe(want === 'restored');
    expect(useProductStore.getState().loading).toBe(false);
  });
});
