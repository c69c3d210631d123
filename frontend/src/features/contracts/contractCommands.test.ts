import { beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '@/app/transport';
import { useContractCommands } from '@/features/contracts/store';
import { FakeTransport, envelope, expectSends, failure } from '@/test/fakeTransport';

const commands = () => useContractCommands.getState();
const car = { id: null, device_id: '', contract_id: 'ct1', name: 'AA 1234', comment: '', created_at: '', updated_at: '', deleted_at: null, version: 0 };
const quota = {
  id: null, device_id: '', contract_id: 'ct1', product_id: 'p1', article: 0, count: 500, discount_id: null,
  created_at: '', updated_at: '', deleted_at: null, version: 0,
};

describe('the contract details commands', () => {
  beforeEach(() => useContractCommands.setState({ loading: false, error: null }));

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['setContractPrice', () => commands().setContractPrice('ct1', '1000.00'), 'set_contract_price', { contract_id: 'ct1' }],
    [
      'addPaymentToContract',
      () => commands().addPaymentToContract({ contract_id: 'ct1', payment_type: 'Cash', summ: '400', transaction: '', data: '' }),
      'add_payment_to_contract',
      { contract_id: 'ct1', payment_type: 'Cash', summ: '400' },
    ],
    ['removePaymentFromContract', () => commands().removePaymentFromContract('pay1'), 'remove_payment_from_contract', { payment_id: 'pay1' }],
    ['signContract', () => commands().signContract('ct1'), 'sign_contract', { contract_id: 'ct1' }],
    ['saveContractCar', () => commands().saveContractCar(car), 'save_car', { contract_id: 'ct1', name: 'AA 1234' }],
    ['deleteContractCar', () => commands().deleteContractCar('car1'), 'delete_car', { id: 'car1' }],
    ['saveContractProduct', () => commands().saveContractProduct(quota), 'save_contract_product', { product_id: 'p1', count: 500 }],
    ['deleteContractProduct', () => commands().deleteContractProduct('q1'), 'delete_contract_product', { id: 'q1' }],
  ])('%s sends %s with its arguments and shows loading meanwhile', async (_name, action, cmd, args) => {
    await expectSends(action, cmd, args, () => commands().loading);
  });

  it('offers fuels and electricity for a quota, and the first 200 clients by name', async () => {
    const product = (id: string, product_type: string) => ({ id, name: id, product_type });
    const t = new FakeTransport()
      .answer('get_products', envelope([product('a92', 'FuelLiquid'), product('cola', 'Goods'), product('kwh', 'Electricity')]))
      .answer('get_clients', envelope({ items: [{ id: 'c1', name: 'Fleet' }], page: 1, count: 1, limit: 200, pageCount: 1 }));
    setTransport(t);
    expect((await commands().quotaProducts()).map((p) => p.id)).toEqual(['a92', 'kwh']);
    expect((await commands().clientChoices()).map((c) => c.id)).toEqual(['c1']);
    expect(t.calls[1]?.args?.params).toMatchObject({ rows: 200, sort_field: 'Name', sort_order: 'Asc' });
  });

  it('a refused signing keeps the reason in error and raises it', async () => {
    setTransport(new FakeTransport().answer('sign_contract', failure({ message: 'validation_error.contract_not_paid' })));
    await expect(commands().signContract('ct1')).rejects.toBeTruthy();
    expect(commands().loading).toBe(false);
    expect(commands().error).toContain('validation_error.contract_not_paid');
  });
});
