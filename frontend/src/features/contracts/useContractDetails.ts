// What the details dialog of one contract shows: the contract, its cars, its product quotas and
// its operations, read together; `reload` reads them again. A contract that cannot be read shows
// nothing and its failure in an error toast; operations that cannot be read show none.
import { useCallback, useEffect, useState } from 'react';
import type { ContractCarEntity, ContractEntity, ContractOperationRow, ContractProductEntity } from '@/api/records';
import { failureText, showErrorToast } from '@/app/toast';
import { contractApi } from '@/features/contracts/contractApi';

export function useContractDetails(contractId: string) {
  const [contract, setContract] = useState<ContractEntity | null>(null);
  const [cars, setCars] = useState<ContractCarEntity[]>([]);
  const [quotas, setQuotas] = useState<ContractProductEntity[]>([]);
  const [operations, setOperations] = useState<ContractOperationRow[]>([]);
  const reload = useCallback(() => {
    Promise.all([contractApi.getContractById(contractId), contractApi.getContractCars(), contractApi.getContractProducts()])
      .then(([c, allCars, allQuotas]) => {
        setContract(c);
        setCars((allCars ?? []).filter((car) => car.contract_id === contractId));
        setQuotas((allQuotas ?? []).filter((q) => q.contract_id === contractId));
      })
      .catch((e: unknown) => {
        setContract(null);
        showErrorToast(failureText(e));
      });
    contractApi
      .getContractOperations(contractId)
      .then((rows) => setOperations(rows ?? []))
      .catch(() => setOperations([]));
  }, [contractId]);
  useEffect(reload, [reload]);
  return { contract, setContract, cars, quotas, operations, reload };
}
