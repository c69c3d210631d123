import { describe, expect, it } from 'vitest';
import type { ContractEntity, ContractProductEntity } from '@/api/records';
import { PaymentTypeValues } from '@/api/records';
import {
  CONTRACT_PAYMENT_TYPES, contractFilters, contractPrice, contractSortField, dateStatus, dayPlusYear, operationTotals, orderTypeKey,
  paymentRefusalKey, remainingBudget, renewalCarryOver, signingState, validateContractForm, type ContractForm,
} from '@/features/contracts/contractModel';

function contract(patch: Partial<ContractEntity>): ContractEntity {
  return {
    id: 'k1', device_id: '', client: null, name: 'N', contract_name: 'C', d_begin: '2026-01-01T00:00:00Z',
    d_end: '2026-12-31T00:00:00Z', contract_products: [], contract_cars: [], limit_amount: null, limit_reserved: '0',
    limit_spent: '0', status: 'Draft', signed_at: null, signed_by: null, payments: [], total_paid: 0,
    products_total: 0, contract_price: null, created_at: '', updated_at: '', deleted_at: null, version: 1, ...patch,
  };
}

const quota = (count: string, reserved: string, limit_type: 'Volume' | 'Sum'): ContractProductEntity => ({
  id: 'q', contract_id: 'k1', product: null, order_items: [], article: 1, count, reserved, limit_type, discount: null,
});

describe('contract figures worked out on screen', () => {
  it.each([
    ['2025-12-31', 'pending'],
    ['2026-01-01', 'active'],
    ['2026-12-31', 'active'],
    ['2027-01-01', 'expired'],
  ])('on %s the date status is %s', (day, want) => {
    expect(dateStatus(contract({}), day)).toBe(want);
  });

  it('a contract without both days has no date status', () => {
    expect(dateStatus(contract({ d_end: '' }), '2026-06-01')).toBe('unknown');
  });

  it.each([
    [{ limit_amount: '1000', limit_spent: '300', limit_reserved: '200' }, 500],
    [{ limit_amount: '1000', limit_spent: '900', limit_reserved: '200' }, 0],
    [{ limit_amount: null }, null],
  ])('budget left of %o is %s', (patch, want) => {
    expect(remainingBudget(contract(patch))).toBe(want);
  });

  it.each([
    [{ products_total: 625, limit_amount: null, contract_price: null }, 625, false],
    [{ products_total: 625, limit_amount: '1000', contract_price: null }, 1625, false],
    [{ products_total: 625, limit_amount: '1000', contract_price: '0' }, 0, true],
  ])('price in force of %o is %s', (patch, want, manual) => {
    const p = contractPrice(contract(patch));
    expect(p.inForce).toBe(want);
    expect(p.manual).toBe(manual);
  });

  it('signing is offered once the price in force is paid, and never for a price of 0 or a signed contract', () => {
    expect(signingState(contract({ limit_amount: '1000', total_paid: 600 }))).toEqual({ kind: 'owes', remaining: 400 });
    expect(signingState(contract({ limit_amount: '1000', total_paid: 1000 }))).toEqual({ kind: 'sign' });
    expect(signingState(contract({}))).toEqual({ kind: 'none' });
    expect(signingState(contract({ limit_amount: '1000', total_paid: 1000, status: 'Active' }))).toEqual({ kind: 'none' });
  });

  it('a renewal carries the budget left and each quota left over', () => {
    const carry = renewalCarryOver(
      contract({
        limit_amount: '1000', limit_spent: '300', limit_reserved: '200',
        contract_products: [quota('500', '120', 'Volume'), quota('10', '30', 'Sum')],
      }),
    );
    expect(carry.budget).toBe(500);
    expect(carry.products.map((p) => [p.left, p.litres])).toEqual([[380, true], [0, false]]);
  });

  it('totals of the operations list', () => {
    const row = (count: number, cost: number) => ({
      orderId: 'o', orderItemId: `${count}`, date: '', orderType: 'Sale', carName: null, productName: '', count, price: 0,
      discount: 0, cost, tax: 0,
    });
    expect(operationTotals([row(2.5, 31.25), row(1, 12.5)])).toEqual({ count: 3.5, cost: 43.75 });
    expect(orderTypeKey('CONTRACTSALEDISPENSER')).toBe('contract.order_type.contractsaledispenser');
    expect(orderTypeKey('Income')).toBeNull();
  });
});

describe('what the contract screens send', () => {
  it('offers only payment types the core accepts', () => {
    for (const type of CONTRACT_PAYMENT_TYPES) expect(PaymentTypeValues).toContain(type);
    expect(CONTRACT_PAYMENT_TYPES).not.toContain('Card');
    expect(CONTRACT_PAYMENT_TYPES).not.toContain('Transfer');
  });

  it.each([
    ['validation_error.payment_exceeds_contract_price: paid 600 + 400.01 > required 1000', 'contract.payment_exceeds'],
    ['validation_error.contract_already_signed', 'contract.payment_after_signing'],
    ['database_error.locked', null],
  ])('a refused payment "%s" shows %s', (text, want) => {
    expect(paymentRefusalKey(text)).toBe(want);
  });

  const form = (patch: Partial<ContractForm>): ContractForm => ({
    name: 'N', contract_name: 'C', client_id: null, d_begin: '2026-01-01', d_end: '2026-01-01', limit_amount: '', ...patch,
  });
  it.each([
    [{}, {}],
    [{ name: ' ' }, { name: 'contract.name_required' }],
    [{ contract_name: '' }, { contract_name: 'contract.contract_name_required' }],
    [{ d_begin: '' }, { d_begin: 'contract.d_begin_required' }],
    [{ d_end: '2025-12-31' }, { d_end: 'contract.d_end_before_begin' }],
  ])('the form %o reports %o', (patch, want) => {
    expect(validateContractForm(form(patch))).toEqual(want);
  });

  it('sort columns and filters as the core reads them', () => {
    expect(contractSortField('d_begin')).toBe('DBegin');
    expect(contractSortField('client')).toBe('Name');
    expect(contractFilters({ search: ' fleet ', from: '2026-01-01', to: '2026-02-01' })).toMatchObject({
      name: 'fleet',
      client_id: null,
      d_begin: ['2026-01-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z'],
    });
    expect(contractFilters({ from: '2026-01-01' }).d_begin).toBeNull();
    expect(dayPlusYear('2028-02-29')).toBe('2029-02-28');
  });
});
