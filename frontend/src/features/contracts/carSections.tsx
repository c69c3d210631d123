// The cars tab of the contract details: one car open at a time, with its bound cards and its
// limits. A car's cards and limits are read once and kept while the details stay open; a change
// to them reads that car again.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ContractCarEntity, ContractEntity, ContractProductEntity } from '@/api/records';
import { CarCards } from '@/features/contracts/carCards';
import { CarLimits } from '@/features/contracts/carLimits';
import type { CarDetailsCache } from '@/features/contracts/useCarDetails';

export function ContractCarsTab({ contract, cars, quotas, cache, onEditCar, onAddCar }: {
  contract: ContractEntity;
  cars: ContractCarEntity[];
  quotas: ContractProductEntity[];
  cache: CarDetailsCache;
  onEditCar: (car: ContractCarEntity) => void;
  onAddCar: () => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState<string | null>(null);
  const toggle = (car: ContractCarEntity) => setOpen((current) => (current === car.id ? null : (car.id ?? null)));
  // The open car is read when it has nothing kept (first opening, or the cache was dropped).
  const { details: kept, ensure } = cache;
  const openKnown = open !== null && cars.some((c) => c.id === open);
  const openKept = open !== null && kept[open] !== undefined;
  useEffect(() => {
    if (open !== null && openKnown) ensure(open, openKept);
  }, [open, openKnown, openKept, ensure]);
  return (
    <section data-testid="cars-tab">
      <div className="kv-section-head">
        <h4>{t('contract.cars_title')}</h4>
        <Button type="button" label={t('contract.add_car')} onClick={onAddCar} />
      </div>
      {cars.length === 0 ? (
        <p>{t('contract.no_cars')}</p>
      ) : (
        <ul className="kv-plain-list">
          {cars.map((car) => {
            const id = car.id ?? '';
            const details = cache.details[id];
            const expanded = open === id;
            return (
              <li key={id || car.name} data-testid="contract-car">
                <button type="button" className="kv-link" aria-expanded={expanded} onClick={() => toggle(car)}>
                  {car.name}
                </button>{' '}
                <small>{car.comment}</small>
                {expanded && details && (
                  <div className="kv-card" data-testid="car-details">
                    <span className="kv-badge">{t('contract.cards_count', { n: details.cards.length })}</span>{' '}
                    <span className="kv-badge">{t('contract.limits_count', { n: details.limits.length })}</span>{' '}
                    <Button type="button" text icon="pi pi-pencil" aria-label={t('contract.edit_car')} onClick={() => onEditCar(car)} />
                    <CarCards
                      contract={contract}
                      car={car}
                      cards={details.cards}
                      reload={() => void cache.load(id)}
                      replaceCard={(c) => cache.update(id, (d) => ({ ...d, cards: d.cards.map((x) => (x.id === c.id ? c : x)) }))}
                    />
                    <CarLimits car={car} quotas={quotas} details={details} reload={() => void cache.load(id)} cache={cache} />
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
