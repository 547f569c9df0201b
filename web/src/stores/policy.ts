// Tool trust and plan mode, kept across runs.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isBoolean, isStringList, persistOptions } from "./persisted";

export interface PolicyFields {
  approved: string[];
  planMode: boolean;
}

export interface PolicyState extends PolicyFields {
  toggleApproved(name: string): void;
  isApproved(name: string): boolean;
  togglePlanMode(): void;
}

export const POLICY_KEY = "vantel.policy";

export const policyDefaults: PolicyFields = { approved: [], planMode: false };

export const createPolicyStore = (getStorage?: () => Storage | null) =>
  create<PolicyState>()(
    persist(
      (set, get) => ({
        ...policyDefaults,
        toggleApproved: (name) =>
          set((state) => ({
            approved: state.approved.includes(name)
              ? state.approved.filter((entry) => entry !== name)
              : [...state.approved, name],
          })),
        isApproved: (name) => get().approved.includes(name),
        togglePlanMode: () => set((state) => ({ planMode: !state.planMode })),
      }),
      persistOptions<PolicyState, PolicyFields>(POLICY_KEY, { approved: isStringList, planMode: isBoolean }, getStorage),
    ),
  );

export const usePolicyStore = createPolicyStore();
