// The fuel-card sale's choices: which contract, product and car a card opens with, what is left
// of a quota or a contract budget, the dose check and the card selection handed to the start.
import type { CardEntity, ContractCarEntity, ContractEntity, ContractProductEntity } from '@/api/records';
import type { CardSelection } from '@/features/sales/DispenserCard';

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

export interface FuelCardChoice {
  contract: ContractEntity | null;
  product: ContractProductEntity | null;
  car: ContractCarEntity | null;
}

const NONE: FuelCardChoice = { contract: null, product: null, car: null };

/** The choice a freshly loaded contract list opens with: the contract of the card's car, else the
 *  only contract, else nothing. */
export function initialChoice(card: CardEntity | null, contracts: ContractEntity[]): FuelCardChoice {
  const carId = card?.contract_car_id;
  if (carId) {
    for (const c of contracts) {
      const car = c.contract_cars.find((x) => x.id === carId);
      if (car) return { contract: c, product: c.contract_products[0] ?? null, car };
    }
    return NONE;
  }
  if (contracts.length === 1) {
    const c = contracts[0];
    return { contract: c, product: c.contract_products[0] ?? null, car: c.contract_cars[0] ?? null };
  }
  return NONE;
}

/** Choosing a contract: its first product; the card's car when the contract has it (none when it
 *  lacks it), else the contract's first car. */
export function chooseContract(card: CardEntity | null, contract: ContractEntity): FuelCardChoice {
  const carId = card?.contract_car_id;
  const car = carId ? (contract.contract_cars.find((x) => x.id === carId) ?? null) : (contract.contract_cars[0] ?? null);
  return { contract, product: contract.contract_products[0] ?? null, car };
}

/** Contracts whose end is not in the past (by day). */
export { openContracts } from '@/features/clients/cardIdent';

/** What is left of a product quota: max(0, count − reserved). */
export function productRemainder(p: ContractProductEntity): number {
  return Math.max(0, num(p.count) - num(p.reserved));
}

/** What is left of a contract budget: max(0, limit − spent − reserved). */
export function budgetRemainder(c: ContractEntity): number {
  return Math.max(0, num(c.limit_amount) - num(c.limit_spent) - num(c.limit_reserved));
}

export type DoseProblem = 'value_not_positive' | 'exceeds_available' | null;

/** The dose field's value (0 when unreadable) and what is wrong with it. */
export function checkDose(text: string, available: number): { value: number; problem: DoseProblem } {
  const value = Number(text.replace(/\s/g, '').replace(',', '.'));
  const v = Number.isFinite(value) ? value : 0;
  if (text.trim() === '') return { value: 0, problem: null };
  if (v <= 0) return { value: v, problem: 'value_not_positive' };
  if (v > available) return { value: v, problem: 'exceeds_available' };
  return { value: v, problem: null };
}

/** The selection the start of a pour receives. */
export function cardSelection(card: CardEntity, choice: FuelCardChoice, budget: boolean, preset: number): CardSelection {
  const product = budget ? null : choice.product;
  return {
    cardId: card.id ?? null,
    contractId: choice.contract?.id ?? null,
    contractProductId: product?.id ?? null,
    contractCarId: choice.car?.id ?? null,
    preset,
    presetType: !budget && product?.limit_type === 'Volume' ? 'Volume' : 'Amount',
  };
}
