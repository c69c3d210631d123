// Contract screens: the contract list with its form and filters, and the details dialog of one
// contract (cars with their cards and limits, product quotas, price, payments and signing,
// renewal, operations).
export { ContractPage } from '@/features/contracts/ContractPage';
export { ContractDetailsDialog } from '@/features/contracts/ContractDetailsDialog';
