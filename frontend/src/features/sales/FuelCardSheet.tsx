// The fuel-card sheet at a pump: waits for a card (the core's card reads, a keyboard reader, an
// NFC tag), lists the card client's open contracts with what is left of each quota and budget,
// takes the dose and hands the card selection to the dispenser card's start of a pour.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { DispenserEntity } from '@/api/records';
import { formatFixed } from '@/lib/format';
import { useCardIdentStore } from '@/features/clients/cardIdent';
import { useCardReaders, useCardReadEvents } from '@/features/clients/CardIdentSheet';
import {
  CardIdentError,
  CardIdentWaiting,
  ContractValidity,
  IdentifiedCardWho,
  OpenContractsBlock,
  useIdentifiedCardContracts,
} from '@/features/clients/CardIdentBlocks';
import type { StartPour } from '@/features/sales/DispenserCard';
import {
  budgetRemainder, cardSelection, checkDose, chooseContract, initialChoice, productRemainder, type FuelCardChoice,
} from '@/features/sales/fuelCard';

const NO_CHOICE: FuelCardChoice = { contract: null, product: null, car: null };

interface SheetProps {
  dispenser: DispenserEntity | null;
  start: StartPour | null;
}

export function FuelCardSheet({ dispenser, start }: SheetProps) {
  const { t } = useTranslation();
  const { phase, card, errorReason, contracts, contractsLoading, reset } = useCardIdentStore();
  useCardReaders();
  useCardReadEvents();
  const [choice, setChoice] = useState<FuelCardChoice>(NO_CHOICE);
  const [budget, setBudget] = useState(false);
  const [text, setText] = useState('');
  // The card's contracts, once loaded, preselect the choice.
  useIdentifiedCardContracts((mine, list) => {
    setChoice(initialChoice(mine, list));
    setBudget(false);
  });

  useEffect(() => {
    if (phase !== 'identified') {
      setText('');
      setChoice(NO_CHOICE);
      setBudget(false);
    }
  }, [phase]);

  // The product of the selected nozzle becomes the selected contract product when the contract has it.
  const nozzleProductId = dispenser?.nozzles.find((n) => n.id === dispenser.selected_nozzle_id)?.tank?.product_id ?? null;
  useEffect(() => {
    if (!choice.contract || !nozzleProductId) return;
    const match = choice.contract.contract_products.find((p) => p.product?.id === nozzleProductId);
    if (match && match !== choice.product) setChoice((c) => ({ ...c, product: match }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choice.contract, nozzleProductId]);

  useEffect(() => setText(''), [choice.product, budget]);

  const open = phase === 'waiting' || phase === 'identified' || phase === 'error';
  const product = budget ? null : choice.product;
  const moneyDose = budget || product?.limit_type !== 'Volume';
  const available = budget && choice.contract ? budgetRemainder(choice.contract) : product ? productRemainder(product) : 0;
  const { value, problem } = checkDose(text, available);
  const ready = Boolean(card?.id && choice.contract && (budget ? choice.contract.limit_amount : product));
  const hasMax = Boolean(dispenser?.max_single_volume);
  const remainderText = (v: number, volume: boolean) => `${formatFixed(v, 0)} ${volume ? t('common.liters') : t('currency.sum')}`;

  const go = (fullTank: boolean) => {
    if (!card || !start) return;
    const selection = cardSelection(card, choice, budget, value);
    reset();
    void start(selection, fullTank);
  };

  return (
    <Dialog visible={open} onHide={reset} header={t('card_ident.title')} position="right" style={{ width: 420 }} modal data-testid="fuel-card-sheet">
      {phase === 'waiting' && <CardIdentWaiting onCancel={reset} />}
      {phase === 'error' && <CardIdentError reason={errorReason} onClose={reset} />}
      {phase === 'identified' && card && (
        <div className="kv-fuel-card" data-testid="card-ident-card">
          <IdentifiedCardWho card={card} className="kv-fuel-card-who" />
          <OpenContractsBlock loading={contractsLoading} contracts={contracts}>
            {(offered) =>
              offered.map((c) => {
                const chosen = choice.contract?.id === c.id;
                return (
                  <div key={c.id ?? c.contract_name} className={chosen ? 'kv-fuel-contract kv-selected' : 'kv-fuel-contract'}>
                    <button
                      type="button"
                      aria-pressed={chosen}
                      onClick={() => {
                        setChoice(chooseContract(card, c));
                        setBudget(false);
                      }}
                    >
                      <ContractValidity contract={c} />
                    </button>
                    {chosen && (
                      <div className="kv-fuel-contract-body">
                        <span>{t('card_ident.fuel_product')}</span>
                        {c.contract_products.map((p) => {
                          const on = !budget && choice.product?.id === p.id;
                          return (
                            <button
                              key={p.id}
                              type="button"
                              aria-pressed={on}
                              onClick={() => {
                                setChoice({ ...choice, product: on ? null : p });
                                setBudget(false);
                              }}
                            >
                              {p.product?.name ?? p.article} · {remainderText(productRemainder(p), p.limit_type === 'Volume')}
                              {!on && p.product?.id === nozzleProductId ? ' ↑' : ''}
                            </button>
                          );
                        })}
                        {c.limit_amount && (
                          <>
                            <span>{t('card_ident.contract_budget')}</span>
                            <button
                              type="button"
                              aria-pressed={budget}
                              onClick={() => {
                                setChoice({ ...choice, product: null });
                                setBudget(true);
                              }}
                            >
                              {t('card_ident.any_product_available', { amount: remainderText(budgetRemainder(c), false) })}
                            </button>
                          </>
                        )}
                        {c.contract_cars.length > 0 && (
                          <>
                            <span>{t('card_ident.vehicles')}</span>
                            {c.contract_cars.map((car) => (
                              <button
                                key={car.id}
                                type="button"
                                aria-pressed={choice.car?.id === car.id}
                                onClick={() => setChoice({ ...choice, car: choice.car?.id === car.id ? null : car })}
                              >
                                {car.name}
                              </button>
                            ))}
                          </>
                        )}
                      </div>
                    )}
                  </div>
                );
              })
            }
          </OpenContractsBlock>
          {(product || budget) && (
            <label className="kv-fuel-dose">
              <span>{t(moneyDose ? 'card_ident.amount_label' : 'card_ident.volume_label')}</span>
              <small>
                {t('card_ident.available')} {remainderText(available, !moneyDose)}
              </small>
              <input
                type="number"
                min={0}
                max={available}
                step={moneyDose ? 1000 : 1}
                value={text}
                placeholder={t(moneyDose ? 'card_ident.enter_amount' : 'card_ident.enter_liters')}
                className={problem ? 'kv-invalid' : undefined}
                onChange={(e) => setText(e.target.value)}
              />
              {problem && (
                <small className="kv-note-error">
                  {t(`card_ident.${problem}`, { available: remainderText(available, !moneyDose) })}
                </small>
              )}
            </label>
          )}
          <div className="kv-fuel-buttons">
            <Button type="button" outlined label={t('control.cancel')} onClick={reset} />
            <Button type="button" label={t('control.start_fueling')} disabled={!ready || problem !== null || !(value > 0)} onClick={() => go(false)} />
            <Button type="button" label={t('dispenser_control.full_tank_short')} disabled={!ready || !hasMax} onClick={() => go(true)} />
          </div>
          {!hasMax && <small>{t('dispenser_control.full_tank_limit_not_set')}</small>}
        </div>
      )}
    </Dialog>
  );
}
